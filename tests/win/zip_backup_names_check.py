# Other tools read the archives the backup tests wrote under Wine: every CRC is
# right and every name comes out as it was on disk.
import shutil
import subprocess
import sys
import zipfile

names_on_disk = {"plain.txt", "caf\u00e9.txt", "\u65e5\u672c\u8a9e.txt"}
expected = {
    "zip_backup_names.zip": names_on_disk | {"\u30b5\u30d6/inner.txt"},
    "zip_backup_e2e.zip": names_on_disk,
}
for archive in sys.argv[1:]:
    want = expected[archive.replace("\\", "/").rsplit("/", 1)[-1]]
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        names = set(z.namelist())
    if bad is not None:
        sys.exit("%s: zipfile found a bad entry: %r" % (archive, bad))
    if names != want:
        sys.exit("%s: zipfile read the names %r, not %r" % (archive, sorted(names), sorted(want)))
    if shutil.which("unzip"):
        subprocess.run(["unzip", "-tqq", archive], check=True)
    print(archive, "read with the right names")
