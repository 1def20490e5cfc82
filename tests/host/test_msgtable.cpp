#include <gtest/gtest.h>

#include "host/MsgTable.h"

namespace orvix::host {
namespace {

struct GoodCase {
  const char* what;
  const char* text;
  const char* xtra;
  std::vector<std::string> methods;
};

const GoodCase kGood[] = {
    {"image file xtra",
     "xtra OrvixGraphicIO\n"
     "* OrvixGIOSave variant CastMemberName, variant CastName, string FileName \n"
     "* OrvixGIOLoad string FileName, variant CastMemberName, variant CastName, integer DontTrimWhiteEdges\n"
     "* OrvixGIOSetJpeg integer compression, boolean encoding\n"
     "* OrvixGIOSetPng boolean interlaced\n"
     "* OrvixGIOSetBitDepth integer BitDepth\n"
     "* OrvixGIOChangeImageFormat variant CastMemberName, variant CastName, integer BitDepth, integer ColorQuality\n"
     "* OrvixGIOSaveAndGetBinData variant CastMemberName, variant CastName, string FileName \n",
     "OrvixGraphicIO",
     {"OrvixGIOSave", "OrvixGIOLoad", "OrvixGIOSetJpeg", "OrvixGIOSetPng", "OrvixGIOSetBitDepth",
      "OrvixGIOChangeImageFormat", "OrvixGIOSaveAndGetBinData"}},
    {"carriage returns", "xtra X\r\n* One a\r\n* Two\r\n", "X", {"One", "Two"}},
    {"no final line feed", "xtra X\n* One\n* Two b", "X", {"One", "Two"}},
    {"other lines take no index", "xtra X\n-- comment\n* One\n+ Global x\n\n*Tight\n* Two\n", "X",
     {"One", "Two"}},
    {"name ends at a tab", "xtra X\n* One\targ\n", "X", {"One"}},
    {"extra blanks before the name", "xtra X\n*   Spaced arg\n", "X", {"Spaced"}},
    {"no methods", "xtra Empty\n", "Empty", {}},
};

TEST(MsgTable, ParsesNamesAndIndexes) {
  for (const auto& c : kGood) {
    MsgTable t;
    std::string error;
    ASSERT_TRUE(ParseMsgTable(c.text, t, error)) << c.what << ": " << error;
    EXPECT_EQ(t.xtraName, c.xtra) << c.what;
    EXPECT_EQ(t.methods, c.methods) << c.what;
  }
}

TEST(MsgTable, RefusesWhatIsNoTable) {
  const char* bad[] = {
      "",                       // nothing at all
      "* One\n",                // no xtra line
      "xtra\n* One\n",          // no name
      "xtra \n* One\n",         // blank name
      "Xtra X\n* One\n",        // the keyword is lower case
      "xtra X\n*  \n",          // a method line without a name
  };
  for (const char* text : bad) {
    MsgTable t;
    std::string error;
    EXPECT_FALSE(ParseMsgTable(text, t, error)) << '"' << text << '"';
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orvix::host
