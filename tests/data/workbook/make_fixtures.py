# Writes the workbook fixtures with openpyxl (run with /usr/bin/python3);
# LibreOffice then makes formulas.xlsx (cached results) and legacy.xls.
import datetime, os, subprocess, sys, tempfile
import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

here = os.path.dirname(os.path.abspath(__file__))

# Number formats: value, format, the text Excel shows.
rows = [
    (1234.5, '#,##0.00', '1,234.50'),
    (1234.5, '#,##0', '1,235'),
    (2.5, '0', '3'),
    (1.005, '0.00', '1.01'),
    (0.256, '0.0%', '25.6%'),
    (-1234.5, '#,##0.00;(#,##0.00)', '(1,234.50)'),
    (0, '#,##0.00;(#,##0.00);"-"', '-'),
    (12345678, '#,##0,', '12,346'),
    (1234567, '0.00E+00', '1.23E+06'),
    (0.5, '#.00', '.50'),
    (42, '"Total: "0', 'Total: 42'),
    (42, '0 "units"', '42 units'),
    (3.14159, '0.000', '3.142'),
    (7, '000', '007'),
    (-5, '0;[Red]-0', '-5'),
    (-5, '0', '-5'),
    (1234.5, '$#,##0.00_);($#,##0.00)', '$1,234.50 '),
    (-1234.5, '$#,##0.00_);($#,##0.00)', '($1,234.50)'),
    (5551234567, '(000) 000-0000', '(555) 123-4567'),
    (150, '[>=100]"big";"small"', 'big'),
    (50, '[>=100]"big";"small"', 'small'),
    (1234.5678, 'General', '1234.5678'),
    (1 / 3, 'General', '0.333333333'),
    (123456789012, 'General', '1.23457E+11'),
    (45000, 'yyyy-mm-dd', '2023-03-15'),
    (45000.75, 'm/d/yyyy h:mm AM/PM', '3/15/2023 6:00 PM'),
    (45000, 'dddd, mmmm d, yyyy', 'Wednesday, March 15, 2023'),
    (45000, 'mmm-yy', 'Mar-23'),
    (45000, 'd-mmm-yy', '15-Mar-23'),
    (0.5, 'h:mm:ss', '12:00:00'),
    (1.5, '[h]:mm', '36:00'),
    (0.000694444444444444, 'mm:ss', '01:00'),
    (45000.5, 'yyyy-mm-dd hh:mm', '2023-03-15 12:00'),
    (60, 'yyyy-mm-dd', '1900-02-29'),
    (0.1234, '0.00\\%', '0.12%'),
    (1234.5, '#,##0.0 "mi"', '1,234.5 mi'),
    (0.75, '0%', '75%'),
    (-0.25, '0.0%', '-25.0%'),
]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Formats'
ws.append(['Value', 'Format', 'Expected'])
for value, fmt, expected in rows:
    ws.append([value, fmt, expected])
    ws.cell(ws.max_row, 1).number_format = fmt
ws.append(['text', '@', 'text'])
ws.cell(ws.max_row, 1).number_format = '@'
ws.append([True, 'General', 'TRUE'])
# Second sheet: styles, merges, comments, frozen panes, names.
s2 = wb.create_sheet('Styled')
s2['A1'] = 'Bold red'
s2['A1'].font = openpyxl.styles.Font(name='Arial', size=12, bold=True, color='FFFF0000')
s2['B2'] = 5
s2['B2'].fill = openpyxl.styles.PatternFill('solid', fgColor='FF00FF00')
s2['C3'] = 'boxed'
thin = openpyxl.styles.Side(style='thin', color='FF0000FF')
s2['C3'].border = openpyxl.styles.Border(left=thin, top=thin)
s2.merge_cells('B5:D6')
s2['B5'] = 'merged'
s2['E1'] = 'noted'
s2['E1'].comment = openpyxl.comments.Comment('A note', 'Tester')
s2.freeze_panes = 'B2'
s2.column_dimensions['A'].width = 20
s2.row_dimensions[2].height = 30
s2.sheet_state = 'hidden'
wb.save(os.path.join(here, 'formats.xlsx'))

# The 1904 date system: serial 43538 is 2023-03-15.
wb = openpyxl.Workbook()
wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws['A1'] = 43538
ws['A1'].number_format = 'yyyy-mm-dd'
ws['A2'] = 43538.25
ws['A2'].number_format = 'm/d/yyyy h:mm'
ws['A3'] = 0
ws['A3'].number_format = 'yyyy-mm-dd'
wb.save(os.path.join(here, 'dates1904.xlsx'))

# Retired zip codes: code, true latitude, longitude.
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['Zipcode', 'Latitude', 'Longitude'])
ws.append(['  01001 ', 42.06, -72.61])
ws.append(['01001', 10.0, 10.0])
ws.append(['02000', 0, -71.0])
ws.append(['03000', 43.0, 0])
ws.append(['', 44.0, -70.0])
ws.append(['04000', 44.5, -69.5])
ws.append(['05000', 'n/a', -72.0])
wb.save(os.path.join(here, 'old.xlsx'))

# Formulas and the legacy format, through LibreOffice.
with tempfile.TemporaryDirectory() as tmp:
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Data'
    ws['A1'] = 2
    ws['A2'] = 3
    ws['A3'] = '=A1*A2'
    ws['A4'] = '="n="&A1'
    ws['A5'] = '=A1>1'
    ws['B1'] = 'Name'
    ws['B2'] = 'Zürich'
    ws['C1'] = datetime.datetime(2023, 3, 15, 18, 0)
    ws['C1'].number_format = 'yyyy-mm-dd hh:mm'
    ws['D1'] = 2.5
    wb.create_sheet('Second')['A1'] = 'second sheet'
    src = os.path.join(tmp, 'formulas.xlsx')
    wb.save(src)
    # FreeXL reads values, not formulas: the legacy fixture holds the results.
    ws['A3'] = 6
    ws['A4'] = 'n=2'
    ws['A5'] = None
    legacy = os.path.join(tmp, 'legacy.xlsx')
    wb.save(legacy)
    profile = 'file://' + os.path.join(tmp, 'profile')
    for target, filt, source in (('xlsx', 'xlsx:Calc MS Excel 2007 XML', src), ('xls', 'xls:MS Excel 97', legacy)):
        subprocess.run(['soffice', '-env:UserInstallation=' + profile, '--headless', '--convert-to', filt,
                        '--outdir', os.path.join(tmp, target), source], check=True, capture_output=True)
    os.replace(os.path.join(tmp, 'xlsx', 'formulas.xlsx'), os.path.join(here, 'formulas.xlsx'))
    os.replace(os.path.join(tmp, 'xls', 'legacy.xls'), os.path.join(here, 'legacy.xls'))
