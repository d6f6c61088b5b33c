#!/usr/bin/python3
"""Reads a workbook with openpyxl (Debian's python3-openpyxl), a reader of
another author than the writer, and prints what a spreadsheet user gets:

  SHEET header: NAME NAME ... | bold: yes|no | frozen: CELL
  SHEET: TYPE:VALUE | TYPE:VALUE | ...     one line per data row

TYPE is openpyxl's cell type (n number, s string, f formula) and VALUE its
Python repr, so 1 (a whole number), 312.5 (a decimal) and '312.5' (a text)
differ; an empty cell is "-". The last line counts the formula elements in
the sheets' XML itself: "formulas: N".
"""
import sys
import zipfile

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        rows = list(sheet.iter_rows())
        header = rows[0] if rows else []
        bold = all(cell.font.b for cell in header)
        names = " ".join(str(cell.value) for cell in header)
        print(f"{sheet.title} header: {names} | bold: {'yes' if bold else 'no'} | frozen: {sheet.freeze_panes}")
        for row in rows[1:]:
            if any(cell.font.b for cell in row):
                print(f"{sheet.title}: a data cell is bold")
            cells = ["-" if cell.value is None else f"{cell.data_type}:{cell.value!r}" for cell in row]
            print(f"{sheet.title}: " + " | ".join(cells))
    formulas = 0
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            if name.startswith("xl/worksheets/") and name.endswith(".xml"):
                text = archive.read(name).decode("utf-8")
                formulas += text.count("<f>") + text.count("<f ")
    print(f"formulas: {formulas}")


if __name__ == "__main__":
    main(sys.argv[1])
