// The page frame and the HTML fragments every handler shares. Each function
// appends its bytes to the request's page text; none depends on anything but
// its arguments. Database values pass AppendEscaped on their way in.
#pragma once

#include <string>
#include <string_view>

#include "operationen/rahmen/wortschatz.h"

namespace operationen {

using Page = std::string;  // the request's page text, Windows-1252 bytes

// The file name of the extension: target of every form and record link.
inline constexpr std::string_view ScriptName = "qornisapi.dll";
// The site's login page, where a failed login and a logout send the browser
// and where the line of a logged-out page leads.
inline constexpr std::string_view LoginPagePath = "/qornarchiv/login.html";

// A form script: the function a form's save button runs, and the script
// element in the head of the form's pages that defines it. A record kind
// with a form has its own (<kind>/formularskript.h).
struct FormScript {
  std::string_view name;     // the function, as the save button calls it
  std::string_view element;  // "<script ...>" up to and including "</script>\r\n"
};

// Head and start of the body, with the title as given (entities included).
void PageHead(Page& page, std::string_view title);
// As PageHead, with the form script's element in the head.
void FormHead(Page& page, const FormScript& script, std::string_view title);
// "</BODY></HTML>"
void PageFoot(Page& page);
// A whole page that sends the browser to the start page (true) or back to the login page.
void RedirectPage(Page& page, bool success);

// Appends a database value: "<" becomes "&lt;", '"' becomes "&quot;", and "&"
// becomes "&amp;" unless it begins a well-formed character reference (&auml;
// &#228; &#xE4;). Every other byte is written as stored.
void AppendEscaped(Page& page, std::string_view value);

// Detail tables: the label cell takes 30 % of the row (Normal) or 40 % (Wide,
// the spaceship pages' row), the value cell the rest.
enum class RowWidth { Normal, Wide };
inline constexpr std::string_view TableOpen = "<TABLE Border=\"0\" width=\"100%\">";
inline constexpr std::string_view TableClose = "</TABLE>";
// "<TR>", the label cell, the opening of the value cell (with <BIG>).
void DetailRowOpen(Page& page, std::string_view label, RowWidth width = RowWidth::Normal);
// "</BIG></TD></TR>"
void DetailRowClose(Page& page);
// A whole detail row whose value is one database value (escaped; empty for NULL).
void DetailRow(Page& page, std::string_view label, std::string_view value,
               RowWidth width = RowWidth::Normal);

// Form rows: "<TR>", the label cell, the opening of the value cell (without BIG).
void FormRowOpen(Page& page, std::string_view label);
// "</TD></TR>"
void FormRowClose(Page& page);

// <A HREF="qornisapi.dll?Kommando=...&Nummer=ID" CLASS="verweis">
void RecordLinkOpen(Page& page, LinkCommand command, std::string_view id);
// </A>
void RecordLinkClose(Page& page);
// A record link whose text is one database value (escaped).
void RecordLink(Page& page, LinkCommand command, std::string_view id, std::string_view text);

// Result rows: the opening of a result row, its link included, up to and
// including <BIG>; the text; ResultRowMiddle closes the link cell and opens the
// second cell; the second text; ResultRowClose ends the row.
void ResultRowOpen(Page& page, LinkCommand command, std::string_view id);
// "</BIG></A></TD><TD width=\"50%\"><BIG>"
void ResultRowMiddle(Page& page);
// "</BIG></TD></TR>"
void ResultRowClose(Page& page);

// Edit and add forms.
// The opening of the form and its table.
void ActionFormOpen(Page& page);
// "</TABLE>", VERSION_FIELD (the record's version in browser scope, stand.h,
// otherwise nothing), the hidden command field of the save command, "</FORM>".
void ActionFormClose(Page& page, SaveCommand command, std::string_view version_field = {});
// The save button, a link that runs the form script of the head.
void SaveButton(Page& page, const FormScript& script);

// Form controls, each naming its field once (as both ID and NAME); values
// are escaped.
// <INPUT Type="text" ID="field" NAME="field" SIZE="50" VALUE="value">
void TextInput(Page& page, std::string_view field, std::string_view value);
// <INPUT Type="hidden" ID="field" NAME="field" VALUE="value">
void HiddenInput(Page& page, std::string_view field, std::string_view value);
// <SELECT ID="field" NAME="field" SIZE="1">
void SelectionOpen(Page& page, std::string_view field);
// <SELECT ID="field" NAME="field" SIZE="rows" MULTIPLE>
void MultipleSelectionOpen(Page& page, std::string_view field, std::string_view rows);
// </SELECT>
void SelectionClose(Page& page);
// <OPTION VALUE="value">, or <OPTION VALUE="value" SELECTED>; the text follows.
// Inline: the person lists write one per person, four times a form.
inline void OptionOpen(Page& page, std::string_view value, bool selected) {
  page += std::string_view("<OPTION VALUE=\"");
  page += value;
  page += selected ? std::string_view("\" SELECTED>") : std::string_view("\">");
}
// </OPTION>
inline void OptionClose(Page& page) { page += std::string_view("</OPTION>"); }
// A whole option whose text is fixed.
inline void Option(Page& page, std::string_view value, bool selected, std::string_view text) {
  OptionOpen(page, value, selected);
  page += text;
  OptionClose(page);
}

inline constexpr std::string_view NoEntriesLine = "<BIG>Keine Eintr&auml;ge gefunden</BIG>";
inline constexpr std::string_view SavedLine = "<BIG>Eintrag gespeichert</BIG>";
inline constexpr std::string_view NotSavedLine =
    "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";
// In browser scope, on a page asked without a live session: a paragraph of
// its own, so that it stands on a line of its own after NotSavedLine too,
// whose link opens the login page in the whole window, not in the frame
// "ergebnis" the page stands in:
// <P><BIG>Nicht angemeldet &ndash; <A HREF="/qornarchiv/login.html" TARGET="_top"
// CLASS="verweis">zur Anmeldung</A></BIG></P>
void LoggedOutLine(Page& page);

}  // namespace operationen
