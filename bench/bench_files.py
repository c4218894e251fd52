# The files the side-by-side bench previews, made once into a cache folder
# (they are large, so never in the repo) and reused while their stamp matches.
import os

# Bump when a file's recipe changes, so a stale cache is made again.
RECIPE = "3"

JAPANESE = [
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
    "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    "春はあけぼの。やうやう白くなりゆく山ぎは、少しあかりて、紫だちたる雲の細くたなびきたる。",
    "国境の長いトンネルを抜けると雪国であった。夜の底が白くなった。",
    "日本語の文章と English words が混ざった行です。全角ＡＢＣと半角カナｱｲｳも少し。",
]


def _write_lines(path, make_line, size, encoding="utf-8", batch=20_000):
    """Lines from make_line(0), make_line(1), ... up to Size bytes, cut at a line's end."""
    written, start = 0, 0
    with open(path + ".part", "wb") as f:
        while written < size:
            chunk = "".join(make_line(i) for i in range(start, start + batch)).encode(encoding)
            if written + len(chunk) > size:
                chunk = chunk[:chunk.rfind(b"\n", 0, size - written) + 1] or chunk[:size - written]
            f.write(chunk)
            written += len(chunk)
            start += batch
    os.replace(path + ".part", path)


def _mixed_line(i):
    return f"{i:08d} {JAPANESE[i % len(JAPANESE)]} line {i} of the text, {i * 7919 % 100003}\n"


def _log_line(i):
    # About 100 bytes: a time, a level, a thread, a request and its outcome.
    s, ms = divmod(i * 37, 1000)
    level = ("INFO ", "DEBUG", "WARN ", "INFO ")[i % 4]
    return (f"2024-05-{1 + s // 86400 % 28:02d} {s // 3600 % 24:02d}:{s // 60 % 60:02d}:"
            f"{s % 60:02d}.{ms:03d} {level} [worker-{i % 16:02d}] req={i:010d} "
            f"GET /api/items/{i * 7919 % 1000003:07d} 200 {i % 97:3d}ms\n")


def _photo(path, width=6000, height=4000):
    # A smooth gradient with noise: decodes like a photo and compresses like one.
    import numpy as np
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    rng = np.random.default_rng(7)
    rgb = np.empty((height, width, 3), np.uint8)
    for c, base in enumerate((x / width * 255, y / height * 255, (x + y) / (width + height) * 255)):
        wave = 40 * np.sin((x * (c + 1) + y * (3 - c)) / 300.0)
        noise = rng.integers(-12, 13, size=(height, width))
        rgb[:, :, c] = np.clip(base + wave + noise, 0, 255).astype(np.uint8)
    pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(rgb.tobytes()),
                                             GdkPixbuf.Colorspace.RGB, False, 8,
                                             width, height, width * 3)
    pixbuf.savev(path + ".part", "jpeg", ["quality"], ["90"])
    os.replace(path + ".part", path)


def _html(path):
    rows = "\n".join(f"<tr><td>{i}</td><td>{JAPANESE[i % len(JAPANESE)]}</td></tr>" for i in range(200))
    text = "\n".join(f"<p>{JAPANESE[i % len(JAPANESE)]} {JAPANESE[(i + 2) % len(JAPANESE)]}</p>"
                     for i in range(60))
    page = (f"<!DOCTYPE html><html lang='ja'><head><meta charset='utf-8'><title>ベンチマーク</title>"
            f"<style>body{{font-family:sans-serif;margin:2em}} h1{{color:#246}} "
            f"table{{border-collapse:collapse}} td{{border:1px solid #999;padding:2px 6px}}</style>"
            f"</head><body><h1>吾輩は猫である</h1>{text}<table>{rows}</table></body></html>")
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(path + ".part", path)


def _pdf(path, pages):
    """Pages of text in a standard font, written by hand: a PDF with no other tool."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n in range(pages):
        lines = [f"BT /F1 24 Tf 72 760 Td (Page {n + 1} of {pages}) Tj ET"]
        for i in range(40):
            lines.append(f"BT /F1 11 Tf 72 {720 - i * 16} Td (Line {i + 1}: the quick brown fox "
                         f"jumps over the lazy dog, page {n + 1}.) Tj ET")
        stream = "\n".join(lines)
        objects.append(f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream")
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       f"/Resources << /Font << /F1 3 0 R >> >> /Contents {len(objects)} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>"
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{body}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path + ".part", "wb") as f:
        f.write(out)
    os.replace(path + ".part", path)


def _folder(path, files=1000):
    os.makedirs(path + ".part", exist_ok=True)
    for i in range(files):
        with open(os.path.join(path + ".part", f"file{i:04d}.txt"), "w", encoding="utf-8") as f:
            f.write(_mixed_line(i))
    os.replace(path + ".part", path)


def _zip(path, members=1000):
    import zipfile
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(members):
            z.writestr(f"folder{i // 100:02d}/member{i:04d}.txt", _mixed_line(i) * 5)
    os.replace(path + ".part", path)


def _docx(path, paragraphs=400):
    import zipfile
    from xml.sax.saxutils import escape
    body = "".join(f"<w:p><w:r><w:t>{escape(JAPANESE[i % len(JAPANESE)])}</w:t></w:r></w:p>"
                   for i in range(paragraphs))
    w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
            'package/2006/content-types"><Default Extension="rels" ContentType="application/'
            'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType='
            '"application/xml"/><Override PartName="/word/document.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats'
            '.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.'
            'openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/'
            'document.xml"/></Relationships>',
        "word/document.xml":
            f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{w}"><w:body>{body}'
            f'</w:body></w:document>',
    }
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)
    os.replace(path + ".part", path)


def make_files(folder):
    """Name -> absolute path of every bench file, making those missing."""
    os.makedirs(folder, exist_ok=True)
    stamp = os.path.join(folder, "recipe")
    if not os.path.exists(stamp) or open(stamp).read() != RECIPE:
        import shutil
        for name in os.listdir(folder):
            target = os.path.join(folder, name)
            shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
    files = {
        "other": ("other.txt", lambda p: _write_lines(
            p, lambda i: f"warm-up file, line {i}: a few short lines\n", 240)),
        "text100k": ("text100k.txt", lambda p: _write_lines(p, _mixed_line, 100 * 1024)),
        "text1m": ("text1m.txt", lambda p: _write_lines(p, _mixed_line, 1024 * 1024)),
        "sjis10m": ("sjis10m.txt", lambda p: _write_lines(
            p, lambda i: f"{i:07d}　{JAPANESE[i % 4]}\n", 10 * 1024 * 1024, "shift_jis")),
        "utf8_100m": ("utf8_100m.txt", lambda p: _write_lines(p, _mixed_line, 100 * 1024 * 1024)),
        "log1g": ("log1g.txt", lambda p: _write_lines(p, _log_line, 1024 * 1024 * 1024)),
        "photo24mp": ("photo24mp.jpg", _photo),
        "photo1080": ("photo1080.jpg", lambda p: _photo(p, 1920, 1080)),
        "html": ("page.html", _html),
        "pdf3": ("pages3.pdf", lambda p: _pdf(p, 3)),
        "pdf50": ("pages50.pdf", lambda p: _pdf(p, 50)),
        "folder1000": ("folder1000", _folder),
        "zip1000": ("members1000.zip", _zip),
        "docx": ("document.docx", _docx),
    }
    paths = {}
    for key, (name, make) in files.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            print(f"making {path}", flush=True)
            make(path)
        paths[key] = path
    with open(stamp, "w") as f:
        f.write(RECIPE)
    return paths


if __name__ == "__main__":
    import sys
    for key, path in make_files(sys.argv[1] if len(sys.argv) > 1 else "/tmp/quillet-bench").items():
        print(f"{key}: {os.path.getsize(path):,} bytes {path}")
