// The modal message dialog. There is no user interface here: the host
// answers (a setting with a default; on a terminal it may ask).
#pragma once

#include <functional>
#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);

// The host's answerer; without one every dialog answers mrOk.
using TDialogAnswerer =
    std::function<int(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons)>;
void SetDialogAnswerer(TDialogAnswerer answerer);
