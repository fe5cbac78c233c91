#!/bin/sh
# Copies configuration set SOURCE onto set DEST (names of sets only). The upload set holds
# the uploaded archive, which is unpacked; any other set is copied file by file. The new
# content is built beside DEST and takes its place only when complete, so a failed copy
# leaves DEST as it was, and a set copied onto itself is left alone. DEST then gets its own
# archive, DEST/DEST.bk5, the form in which it is downloaded.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_copy.sh "$@"
[ $# -eq 2 ] || exit 2
src=$(standin_set_dir "$1") || exit 2
dst=$(standin_set_dir "$2") || exit 2
[ "$2" != syscfg_upload ] || exit 2
[ -d "$src" ] || exit 1
[ "$1" != "$2" ] || exit 0

stage="$dst.new.$$"
old="$dst.old.$$"
rm -rf "$stage" "$old"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage" || exit 1
if [ "$1" = syscfg_upload ]; then
    # Only plain files and folders with plain relative names: no absolute paths, no "..",
    # no links, no devices. An archive with anything else is refused whole.
    python3 - "$src/syscfg_upload.bk5" "$stage" <<'PY' || exit 1
import os, re, sys, tarfile
archive, target = sys.argv[1], sys.argv[2]
part = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9._-]*$")
try:
    with tarfile.open(archive, "r:") as t:
        members = t.getmembers()
        names = []
        for m in members:
            name = m.name[2:] if m.name.startswith("./") else m.name
            name = name.rstrip("/") if m.isdir() else name
            if m.isdir() and name in ("", "."):
                continue
            if not (m.isfile() or m.isdir()) or not all(part.match(p) for p in name.split("/")):
                sys.exit("syscfg_copy.sh: refused archive member %r" % m.name)
            names.append((m, name))
        for m, name in names:
            path = os.path.join(target, name)
            if m.isdir():
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with t.extractfile(m) as f_in, open(path, "wb") as f_out:
                f_out.write(f_in.read())
except (OSError, tarfile.TarError) as e:
    sys.exit("syscfg_copy.sh: %s" % e)
PY
else
    cp -R "$src/." "$stage/" || exit 1
fi
# A set's archive is made for that set alone.
find "$stage" -maxdepth 1 -name '*.bk5' -type f -exec rm -f {} + || exit 1
tar -cf "$stage/.archive" -C "$stage" --exclude=./.archive . && mv -f "$stage/.archive" "$stage/$2.bk5" || exit 1

if [ -e "$dst" ]; then
    mv "$dst" "$old" || exit 1
fi
mv "$stage" "$dst" || { [ -e "$old" ] && mv "$old" "$dst"; exit 1; }
rm -rf "$old"
