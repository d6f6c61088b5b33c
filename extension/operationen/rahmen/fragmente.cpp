// The page frame and the shared HTML fragments. The bytes of every fragment
// stand here in plain view; CR LF occurs only in the head.
#include "operationen/rahmen/fragmente.h"

namespace operationen {
namespace {

// The head up to its script: the style sheet.
constexpr std::string_view kHeadStart =
    "<HTML><HEAD>"
    "<style type=\"text/css\">\r\n"
    "<!--\r\n"
    ".verweis { text-decoration: none }\r\n"
    "-->\r\n"
    "</style>\r\n";

// The end of the head: the body colours and the opening of the title.
constexpr std::string_view kBodyStart =
    "</HEAD><BODY BGCOLOR=#000000 LINK=#F79C00 VLINK=#F79C00 TEXT=#FFCE00>"
    "<H1>";
constexpr std::string_view kTitleEnd = "</H1>";

constexpr std::string_view kFoot = "</BODY></HTML>";

// A redirect page: kRedirectOpen, the page's path, kRedirectClose.
constexpr std::string_view kRedirectOpen =
    "<HTML><BODY BGCOLOR=#000000 onLoad=\"document.location='";
// Closes, in this order, the script's single-quoted string, the onLoad attribute and the BODY tag
// that kRedirectOpen leaves open. The path between the two pieces must therefore contain neither
// kind of quote.
constexpr std::string_view kRedirectClose = "'\">";
constexpr std::string_view kStartPagePath = "/qornarchiv/qorn.html";

// The logged-out line: kLoggedOutOpen, the login page's path, kLoggedOutClose.
constexpr std::string_view kLoggedOutOpen = "<P><BIG>Nicht angemeldet &ndash; <A HREF=\"";
constexpr std::string_view kLoggedOutClose =
    "\" TARGET=\"_top\" CLASS=\"verweis\">zur Anmeldung</A></BIG></P>";

constexpr std::string_view kLabelCellNormal = "<TD width=\"30%\" valign=\"top\"><BIG>";
constexpr std::string_view kLabelCellWide = "<TD width=\"40%\" valign=\"top\"><BIG>";
constexpr std::string_view kLabelCellEnd = "</BIG></TD>";
constexpr std::string_view kValueCellNormal = "<TD width=\"70%\" valign=\"top\"><BIG>";
constexpr std::string_view kValueCellWide = "<TD width=\"60%\" valign=\"top\"><BIG>";
constexpr std::string_view kValueCellEnd = "</BIG></TD>";
// Unlike the detail value cells this one opens no BIG, so a form row ends with FormRowClose;
// DetailRowClose would write a stray closing BIG.
constexpr std::string_view kFormValueCell = "<TD width=\"70%\" valign=\"top\">";

// A record link: kLinkToCommand, the command, kLinkNumber, the record number,
// kLinkEnd. The HREF is ScriptName?Kommando=COMMAND&Nummer=ID.
constexpr std::string_view kLinkToCommand = "<A HREF=\"qornisapi.dll?Kommando=";
constexpr std::string_view kLinkNumber = "&Nummer=";
constexpr std::string_view kLinkEnd = "\" CLASS=\"verweis\">";
// A result row opens its first cell and the link in one piece.
constexpr std::string_view kResultRowToCommand =
    "<TR><TD width=\"50%\"><A HREF=\"qornisapi.dll?Kommando=";
// Ties the literals to the shared names, so renaming one without the other stops the build. The
// offsets count characters: the opening up to the quote is 9 long, the script name fills 9 to 21,
// the question mark is 22, and the parameter name starts at 23. The last condition makes both
// openings end alike, so AppendLink can put the command straight after either.
static_assert(kLinkToCommand.substr(9, 13) == ScriptName &&
              kLinkToCommand.substr(23, 8) == parameter::Kommando &&
              kLinkNumber.substr(1, 6) == parameter::Nummer &&
              kResultRowToCommand.ends_with(kLinkToCommand));

// The opening has to end right after the equals sign of the command parameter, since the command
// name is appended with nothing in between. The A element stays open for the caller's text.
void AppendLink(Page& page, std::string_view opening, LinkCommand command, std::string_view id) {
  page += opening;
  page += command.name;
  page += kLinkNumber;
  page += id;
  page += kLinkEnd;
}

// The script lands between the style sheet and the end of the head, which kBodyStart writes; an
// empty script leaves a head with styles only. The title goes in as markup, so entities in it
// work.
void HeadWithScript(Page& page, std::string_view script, std::string_view title) {
  page += kHeadStart;
  page += script;
  page += kBodyStart;
  page += title;
  page += kTitleEnd;
}

// True when the text after "&" is a well-formed character reference:
// a name, a decimal or a hexadecimal code, closed by ";".
bool BeginsCharacterReference(std::string_view rest) {
  // Longest reference we recognise; longer runs are plain text.
  constexpr std::size_t kMaxReferenceLength = 32;
  // Plain range comparisons give the same answer in every locale and also hold for bytes above
  // 127, which may be negative as char and must not be passed to the isdigit family.
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_hex = [&](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Takes the index where the name or digits begin, runs over the accepted characters and then
  // demands a semicolon. At least one character must be accepted: for "#;" the start is 1, the run
  // stops at 1, and the result is false. The limit counts from the start of the text, so a
  // semicolon at index 32 is still recognised, one at 33 is not.
  const auto closed_after = [&](std::size_t start, auto accepts) {
    std::size_t i = start;
    while (i < rest.size() && i < kMaxReferenceLength && accepts(rest[i])) ++i;
    return i > start && i < rest.size() && rest[i] == ';';
  };
  // An ampersand as the last byte of a value arrives here with empty text; reading the first
  // character would then be out of range.
  if (rest.empty()) return false;
  if (rest[0] == '#') {
    if (rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X')) return closed_after(2, is_hex);
    return closed_after(1, is_digit);
  }
  // A name starts with a letter and may go on with digits, as in "frac12;". Only the shape is
  // tested, not whether the name exists, so "foo;" counts as a reference too.
  if (!is_alpha(rest[0])) return false;
  return closed_after(1, [&](char c) { return is_alpha(c) || is_digit(c); });
}

}  // namespace

void PageHead(Page& page, std::string_view title) { HeadWithScript(page, {}, title); }
void FormHead(Page& page, const FormScript& script, std::string_view title) {
  HeadWithScript(page, script.element, title);
}
void PageFoot(Page& page) { page += kFoot; }

void RedirectPage(Page& page, bool success) {
  page += kRedirectOpen;
  page += success ? kStartPagePath : LoginPagePath;
  page += kRedirectClose;
  page += kFoot;
}

void LoggedOutLine(Page& page) {
  page += kLoggedOutOpen;
  page += LoginPagePath;
  page += kLoggedOutClose;
}

void AppendEscaped(Page& page, std::string_view value) {
  // Start of the stretch not yet copied. Unchanged bytes are appended in runs rather than singly:
  // for "a<b" the loop appends "a" and the replacement at index 1, sets this to 2, and the final
  // append adds "b".
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::string_view replacement;
    switch (value[i]) {
      case '<': replacement = "&lt;"; break;
      case '"': replacement = "&quot;"; break;
      case '&':
        if (!BeginsCharacterReference(value.substr(i + 1))) replacement = "&amp;";
        break;
      default: break;
    }
    // No replacement means the byte, including an ampersand that begins a reference, stays in the
    // current run and is copied with it later.
    if (replacement.empty()) continue;
    page.append(value, plain_from, i - plain_from);
    page += replacement;
    plain_from = i + 1;
  }
  // Copies what follows the last replacement, or the whole value if there was none. When the value
  // is empty or ends in a replaced byte, the position equals the size, which append allows and
  // which adds nothing.
  page.append(value, plain_from, std::string_view::npos);
}

// One flag picks both cells, so their widths always add up to 100 %. The label is appended as
// markup, without escaping. The row stays open, so a caller can write a value of several pieces
// before DetailRowClose.
void DetailRowOpen(Page& page, std::string_view label, RowWidth width) {
  const bool wide = width == RowWidth::Wide;
  page += "<TR>";
  page += wide ? kLabelCellWide : kLabelCellNormal;
  page += label;
  page += kLabelCellEnd;
  page += wide ? kValueCellWide : kValueCellNormal;
}

void DetailRowClose(Page& page) {
  page += kValueCellEnd;
  page += "</TR>";
}

void DetailRow(Page& page, std::string_view label, std::string_view value, RowWidth width) {
  DetailRowOpen(page, label, width);
  AppendEscaped(page, value);
  DetailRowClose(page);
}

void FormRowOpen(Page& page, std::string_view label) {
  page += "<TR>";
  page += kLabelCellNormal;
  page += label;
  page += kLabelCellEnd;
  page += kFormValueCell;
}

void FormRowClose(Page& page) { page += "</TD></TR>"; }

void RecordLinkOpen(Page& page, LinkCommand command, std::string_view id) {
  AppendLink(page, kLinkToCommand, command, id);
}

void RecordLinkClose(Page& page) { page += "</A>"; }

void RecordLink(Page& page, LinkCommand command, std::string_view id, std::string_view text) {
  RecordLinkOpen(page, command, id);
  AppendEscaped(page, text);
  RecordLinkClose(page);
}

// Leaves the row, cell, link and BIG open. ResultRowMiddle closes the inner three in reverse
// order, so the calls must come as open, middle, close.
void ResultRowOpen(Page& page, LinkCommand command, std::string_view id) {
  AppendLink(page, kResultRowToCommand, command, id);
  page += "<BIG>";
}

void ResultRowMiddle(Page& page) { page += "</BIG></A></TD><TD width=\"50%\"><BIG>"; }

void ResultRowClose(Page& page) { page += "</BIG></TD></TR>"; }

void ActionFormOpen(Page& page) {
  page += "<FORM NAME=\"AktionsFormular\" ID=\"AktionsFormular\" ACTION=\"";
  page += ScriptName;
  page += "\" METHOD=\"POST\" TARGET=\"ergebnis\">";
  page += TableOpen;
}

// Expects the form and table opened by ActionFormOpen. The hidden fields come after the table but
// before the form's end, so they are submitted without standing between table rows. The version
// field is finished markup and is appended unchanged.
void ActionFormClose(Page& page, SaveCommand command, std::string_view version_field) {
  page += TableClose;
  page += version_field;
  HiddenInput(page, parameter::Kommando, command.name);
  page += "</FORM>";
}

// The link calls the function by name, so the page's head must come from FormHead with the same
// script; after a plain PageHead the function would not be defined.
void SaveButton(Page& page, const FormScript& script) {
  page += "<A HREF=\"javascript:";
  page += script.name;
  page += "()\">";
  page += "<IMG SRC=\"/qornarchiv/buttons/speichern.gif\" BORDER=\"0\">";
  page += "</A>";
}

namespace {

// ID="field" NAME="field"
void AppendIdAndName(Page& page, std::string_view field) {
  page += "ID=\"";
  page += field;
  page += "\" NAME=\"";
  page += field;
  page += '"';
}

// Also closes the tag, so it has to be the last attribute written. The value stands in double
// quotes, which is why AppendEscaped must replace a quote inside it.
void AppendValue(Page& page, std::string_view value) {
  page += " VALUE=\"";
  AppendEscaped(page, value);
  page += "\">";
}

}  // namespace

void TextInput(Page& page, std::string_view field, std::string_view value) {
  page += "<INPUT Type=\"text\" ";
  AppendIdAndName(page, field);
  page += " SIZE=\"50\"";
  AppendValue(page, value);
}

void HiddenInput(Page& page, std::string_view field, std::string_view value) {
  page += "<INPUT Type=\"hidden\" ";
  AppendIdAndName(page, field);
  AppendValue(page, value);
}

void SelectionOpen(Page& page, std::string_view field) {
  page += "<SELECT ";
  AppendIdAndName(page, field);
  page += " SIZE=\"1\">";
}

// The row count is text placed directly in the attribute. Options go between this call and
// SelectionClose, as with the single selection.
void MultipleSelectionOpen(Page& page, std::string_view field, std::string_view rows) {
  page += "<SELECT ";
  AppendIdAndName(page, field);
  page += " SIZE=\"";
  page += rows;
  page += "\" MULTIPLE>";
}

void SelectionClose(Page& page) { page += "</SELECT>"; }

}  // namespace operationen
