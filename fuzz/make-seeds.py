#!/usr/bin/env python3
"""Writes the seeds of fuzz/corpus that are not fixture files as they are: the
zip-based documents of tests/fixtures as the document targets read their input
(parts separated by 0x01, a part's name ending at its first newline), small
archives of the formats the fixtures lack, and hand-written texts. Run from the
repository's top folder; the output is committed."""

import io
import os
import tarfile
import zipfile

FIXTURES = "tests/fixtures/documents-office"
CORPUS = "fuzz/corpus"
PART_CAP = 16 * 1024  # a seed need not hold a whole part


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def parts_of(path):
    with zipfile.ZipFile(path) as zip:
        pieces = []
        for info in zip.infolist():
            if info.is_dir() or not info.filename.endswith((".xml", ".rels", ".opf", ".xhtml",
                                                            ".html", ".ncx", "mimetype")):
                continue
            pieces.append(info.filename.encode() + b"\n" + zip.read(info)[:PART_CAP])
        return b"\x01".join(pieces)


def document_seeds():
    targets = {".docx": "OoxmlFuzz", ".xlsx": "OoxmlFuzz", ".pptx": "OoxmlFuzz",
               ".odt": "OpenDocumentFuzz", ".ods": "OpenDocumentFuzz",
               ".odp": "OpenDocumentFuzz", ".epub": "EpubFuzz"}
    for name in sorted(os.listdir(FIXTURES)):
        target = targets.get(os.path.splitext(name)[1])
        if target:
            try:
                write(target, name + ".parts", parts_of(os.path.join(FIXTURES, name)))
            except zipfile.BadZipFile:
                pass  # an encrypted document is not a zip


def tar_of(members, mode):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        link = tarfile.TarInfo("link")
        link.type = tarfile.SYMTYPE
        link.linkname = "../outside"
        tar.addfile(link)
    return buffer.getvalue()


def archive_seeds():
    members = [("a.txt", b"first\n"), ("folder/b.txt", b"second\n" * 20)]
    write("ArchiveListingFuzz", "small.tar", tar_of(members, "w"))
    write("ArchiveListingFuzz", "small.tar.bz2", tar_of(members, "w:bz2"))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as zip:
        for name, data in members:
            zip.writestr(name, data)
    write("ArchiveListingFuzz", "small.zip", buffer.getvalue())


TEXTS = {
    "DesktopEntryFuzz": {
        "application.desktop": "[Desktop Entry]\nType=Application\nName=Editor\nName[ja]=編集\n"
                               "Exec=editor --new \"%f\" %u %i %c %k\nPath=/tmp\n",
        "link.desktop": "[Desktop Entry]\nType=Link\nName=Home page\nURL=https://example.org/a b\n",
        "escapes.desktop": "# comment\n[Other]\nName=x\n[Desktop Entry]\nType=Application\n"
                           "Name=a\\sb\\tc\\nd\\\\e\nExec=\"a \\\\\\\"q\\\\\\\" b\" %%f %F\n",
    },
    "ProfileFuzz": {
        "settings.ini": "[Option]\r\nFontSize=10\r\nFontName=ＭＳ ゴシック\r\n[Window]\r\nLeft=-3\r\n",
        "empty-section.ini": "[Option]\n[Option]\nFontSize = 9 \n;FontSize=1\nkey\n=value\n",
    },
    "CommandTextFuzz": {
        "extract.txt": "x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 \"/a/b c.lzh\" \"/w/\" \"x \"\"y\"\".txt\"",
        "seven.txt": "x -r -hide -aoa -y \"/a/b.7z\" -o\"/w\" \"名前.txt\"",
        "pack.txt": "a -r -hide -y -ms=off \"/o/a\" \"/a/\" \"x.txt\" \"b/y.txt\"",
    },
}


def text_seeds():
    for target, files in TEXTS.items():
        for name, text in files.items():
            write(target, name, text.encode())
    names = ["a.txt", "folder/b.c", "no-extension", "改行\nあり.txt", ".hidden",
             "folder/.rc"]
    write("FolderListFuzz", "names", b"\0".join(n.encode() for n in names) + b"\0\xff\xfe.bin")


if __name__ == "__main__":
    document_seeds()
    archive_seeds()
    text_seeds()
