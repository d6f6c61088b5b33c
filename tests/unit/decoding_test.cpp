// Decoding of URL-encoded parameters and the case-insensitive lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IsapiHlp.h"

namespace {

using IsapiHlp::DecodeParameters;
using IsapiHlp::ParameterList;
using IsapiHlp::ParameterValue;

ParameterList Decode(std::string_view source) {
  ParameterList list;
  DecodeParameters(source, list);
  return list;
}

TEST(DecodeParameters, SplitsItemsAndDecodesEscapesBeforeTheNameIsSplitOff) {
  const struct {
    std::string source;
    ParameterList lines;
  } cases[] = {
      {"", {""}},
      {"Kommando=PersonSuchenAuswaehlen&Nummer=17",
       {"Kommando=PersonSuchenAuswaehlen", "Nummer=17"}},
      {"a=1&&b=2", {"a=1", "", "b=2"}},
      {"a=1&", {"a=1", ""}},
      {"Suchparameter=Anna+Lena", {"Suchparameter=Anna Lena"}},
      {"Suchparameter=Anna%2BLena", {"Suchparameter=Anna+Lena"}},
      {"Suchparameter=50%25", {"Suchparameter=50%"}},
      {"k%3Dv=1", {"k=v=1"}},
      {"x=a%26b", {"x=a&b"}},
      {"%4a%4A", {"JJ"}},
      {"%G1", {"\x01"}},
      {"%ZZ", {std::string(1, static_cast<char>((16 * 35 + 35) % 256))}},
      {"n=%E4", {"n=\xE4"}},
      {"n=%00x", {std::string("n=\0x", 4)}},
      {"a=\x01\xFF=", {"a=\x01\xFF="}},
      // An escape cut off by the end of the source appends nothing and ends the item.
      {"a=1%", {"a=1"}},
      {"a=1%4", {"a=1"}},
      // The two bytes after "%" are its digits even when one of them is "&".
      {"a=1%4&b", {"a=1/b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.source), c.lines) << c.source;
}

TEST(HexDigitValue, GivesEveryByteADefinedValue) {
  const struct {
    unsigned char c;
    unsigned char value;
  } cases[] = {{'0', 0},
               {'9', 9},
               {'A', 10},
               {'F', 15},
               {'a', 10},
               {'f', 15},
               {'G', 16},
               {'Z', 35},
               {'z', 35},
               {'/', static_cast<unsigned char>('/' - 55)},
               {0, static_cast<unsigned char>(0 - 55 + 256)},
               {0xE4, 0xE4 - 55}};
  for (const auto& c : cases) EXPECT_EQ(IsapiHlp::HexDigitValue(c.c), c.value) << int(c.c);
}

TEST(ParameterValue, FindsTheFirstLineWhoseNameMatchesInAnyLetterCase) {
  const ParameterList list = {"Kommando=PersonSuchen", "bare",      "x=1", "x=2", "k=v=1", "leer=",
                              "\xC4rger=gro\xDF",      "=ohne Name"};
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"Kommando", "PersonSuchen"},
      {"kommando", "PersonSuchen"},
      {"KOMMANDO", "PersonSuchen"},
      {"x", "1"},
      {"k", "v=1"},
      {"leer", ""},
      {"fehlt", ""},
      {"bare", ""},
      {"\xE4rger", "gro\xDF"},  // Windows-1252 letters fold too
      {"", "ohne Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParameterValue(list, c.name), c.value) << c.name;
}

TEST(ParameterValue, FoldsOnlyLettersNotTimesOrDivide) {
  EXPECT_EQ(ParameterValue({"\xD7=1"}, "\xF7"), "");   // × and ÷ are not a letter pair
  EXPECT_EQ(ParameterValue({"\xDE=1"}, "\xFE"), "1");  // Þ and þ are
  EXPECT_EQ(ParameterValue({"\xDF=1"}, "\xFF"), "");   // ß has no capital here
}

}  // namespace
