#pragma once
// Converts each workbook with LibreOffice (out folder, then the workbooks);
// every one must give its file.
inline const char* kLibreOfficePython = R"PY(
import os, subprocess, sys
out = sys.argv[1]
os.makedirs(out + "/lo/user", exist_ok=True)
for src in sys.argv[2:]:
    r = subprocess.run(["libreoffice", "--headless", "-env:UserInstallation=file://" + out + "/lo",
                        "--convert-to", "csv", "--outdir", out, src], capture_output=True, timeout=180)
    name = os.path.join(out, os.path.splitext(os.path.basename(src))[0] + ".csv")
    if r.returncode != 0 or not os.path.exists(name) or b"Error" in r.stderr:
        print("failed", src, r.stderr.decode(errors="replace"))
        sys.exit(1)
print("ok")
)PY";
