// The message dialog that the Targa writer asks before converting: the host
// answers it, OK when nobody does.
#include <gtest/gtest.h>

#include "platform/vcl/Dialogs.h"

namespace {

struct AnswererReset {
  ~AnswererReset() { SetDialogAnswerer(nullptr); }
};

TEST(MessageDlg, AnswersOkWithoutAnAnswerer) {
  AnswererReset reset;
  SetDialogAnswerer(nullptr);
  EXPECT_EQ(MessageDlg("Convert?", mtWarning, mbOKCancel, 0), mrOk);
}

TEST(MessageDlg, TheAnswererSeesTheQuestionAndDecides) {
  AnswererReset reset;
  std::string seenText;
  TMsgDlgType seenType = mtCustom;
  TMsgDlgButtons seenButtons = 0;
  SetDialogAnswerer([&](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    seenText = msg;
    seenType = type;
    seenButtons = buttons;
    return mrCancel;
  });
  const std::string question = "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?";
  EXPECT_EQ(MessageDlg(question, mtWarning, mbOKCancel, 0), mrCancel);
  EXPECT_EQ(seenText, question);
  EXPECT_EQ(seenType, mtWarning);
  EXPECT_EQ(seenButtons, mbOK | mbCancel);
}

TEST(MessageDlg, ClosingTheDialogIsNeitherOkNorCancel) {
  AnswererReset reset;
  SetDialogAnswerer([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrNone; });
  EXPECT_EQ(MessageDlg("?", mtConfirmation, mbOKCancel, 0), mrNone);
}

TEST(MessageDlg, AnAnswererMayReplaceItselfWhileAnswering) {
  AnswererReset reset;
  int calls = 0;
  SetDialogAnswerer([&](const std::string&, TMsgDlgType, TMsgDlgButtons) {
    ++calls;
    SetDialogAnswerer(nullptr);
    return mrCancel;
  });
  EXPECT_EQ(MessageDlg("first", mtWarning, mbOKCancel, 0), mrCancel);
  EXPECT_EQ(MessageDlg("second", mtWarning, mbOKCancel, 0), mrOk);
  EXPECT_EQ(calls, 1);
}

}  // namespace
