// The modal message dialog, answered by whoever the host installed.
#include "Dialogs.h"

#include <utility>

namespace {
TDialogAnswerer& Answerer() {
  static TDialogAnswerer answerer;
  return answerer;
}
}  // namespace

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/) {
  // Copied, so that an answerer may install another while it answers.
  TDialogAnswerer answerer = Answerer();
  if (!answerer) return mrOk;
  return answerer(msg, type, buttons);
}

void SetDialogAnswerer(TDialogAnswerer answerer) { Answerer() = std::move(answerer); }
