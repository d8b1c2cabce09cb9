# Other tools read the archive that win_zip_backup_test wrote under Wine: every
# CRC is right and every name comes out as it was on disk.
import shutil
import subprocess
import sys
import zipfile

expected = {"plain.txt", "caf\u00e9.txt", "\u65e5\u672c\u8a9e.txt", "\u30b5\u30d6/inner.txt"}
archive = sys.argv[1]
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    names = set(z.namelist())
if bad is not None:
    sys.exit("zipfile found a bad entry: %r" % bad)
if names != expected:
    sys.exit("zipfile read the names %r, not %r" % (sorted(names), sorted(expected)))
if shutil.which("unzip"):
    subprocess.run(["unzip", "-tqq", archive], check=True)
print("archive read with the right names")
