# The files the side-by-side bench previews, made once into a cache folder
# (they are large, so never in the repo) and reused while their stamp matches.
import os

# Bump when a file's recipe changes, so a stale cache is made again.
RECIPE = "2"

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


def make_files(folder):
    """Name -> absolute path of every bench file, making those missing."""
    os.makedirs(folder, exist_ok=True)
    stamp = os.path.join(folder, "recipe")
    if not os.path.exists(stamp) or open(stamp).read() != RECIPE:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
    files = {
        "other": ("other.txt", lambda p: _write_lines(
            p, lambda i: f"warm-up file, line {i}: a few short lines\n", 240)),
        "text100k": ("text100k.txt", lambda p: _write_lines(p, _mixed_line, 100 * 1024)),
        "sjis10m": ("sjis10m.txt", lambda p: _write_lines(
            p, lambda i: f"{i:07d}　{JAPANESE[i % 4]}\n", 10 * 1024 * 1024, "shift_jis")),
        "utf8_100m": ("utf8_100m.txt", lambda p: _write_lines(p, _mixed_line, 100 * 1024 * 1024)),
        "log1g": ("log1g.txt", lambda p: _write_lines(p, _log_line, 1024 * 1024 * 1024)),
        "photo24mp": ("photo24mp.jpg", _photo),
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
