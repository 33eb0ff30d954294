"""Builds the fixture portal the start-up benchmark loads: an Arabic,
right-to-left student portal page of a few hundred KiB (HTML, CSS, JS and
images), all generated here so that every run sees the same bytes.

build() returns {path: (content type, bytes, cache policy)}. The page sends
a beacon to /sorvel/beacon from its load event, which is when the driver
stops the "load" clock.

The page's background colour, PAGE_COLOUR, appears nowhere else on the
screen; the first time it shows, the page's pixels are on screen.
"""

import random
import struct
import zlib

PAGE_COLOUR = "f5efe0"
PAGE_PATH = "/sorvel/"
BEACON_PATH = "/sorvel/beacon"

COURSES = [
    "الرياضيات المتقدمة", "الفيزياء العامة", "الكيمياء العضوية", "اللغة العربية وآدابها",
    "التاريخ الإسلامي", "علوم الحاسب", "الأحياء الدقيقة", "الاقتصاد الجزئي",
    "الإحصاء التطبيقي", "الجغرافيا البشرية", "الفلسفة والمنطق", "اللغة الإنجليزية",
]
WORDS = (
    "الطالب الدرس المحاضرة الواجب الاختبار الجامعة الكلية القسم المقرر الفصل الدراسي "
    "التسجيل الجدول الدرجات المكتبة البحث المشروع الأستاذ القاعة الموعد النتيجة الملاحظات "
    "الإعلان التقويم الحضور الغياب المنصة الرسالة المراجعة التقرير الشهادة المعدل الساعات"
).split()


def _sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)) + "."


def _png(width, height, seed):
    """A photo-like PNG: smooth colour fields with grain, so it compresses
    about as badly as a real picture does."""
    rng = random.Random(seed)
    base = [rng.randrange(40, 200) for _ in range(3)]
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            for c in range(3):
                v = base[c] + (x * (c + 1) + y * (3 - c)) // 6 + rng.randrange(-10, 10)
                row.append(max(0, min(255, v)))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def _css(rng):
    rules = [f"""
html {{ background: #{PAGE_COLOUR}; }}
body {{ margin: 0; background: #{PAGE_COLOUR}; color: #1f2a2e; font-family: "DejaVu Sans", sans-serif;
       direction: rtl; line-height: 1.6; }}
header {{ background: #0b6e63; color: #fff; padding: 14px 32px; display: flex; align-items: center;
         justify-content: space-between; }}
header h1 {{ margin: 0; font-size: 22px; }}
nav a {{ color: #e8f5f2; margin-inline-start: 18px; text-decoration: none; }}
main {{ max-width: 1040px; margin: 24px auto; display: grid; grid-template-columns: 2fr 1fr; gap: 20px; }}
.card {{ background: #fff; border-radius: 10px; box-shadow: 0 1px 4px rgba(0,0,0,.12); padding: 16px; }}
.courses {{ display: grid; grid-template-columns: repeat(3, 1fr); gap: 14px; }}
.course img {{ width: 100%; height: 96px; object-fit: cover; border-radius: 6px; }}
.course h3 {{ font-size: 15px; margin: 8px 0 4px; }}
.progress {{ height: 6px; background: #e3e8e6; border-radius: 3px; overflow: hidden; }}
.progress span {{ display: block; height: 100%; background: #0b6e63; }}
table {{ width: 100%; border-collapse: collapse; font-size: 14px; }}
th, td {{ text-align: start; padding: 6px 8px; border-bottom: 1px solid #e6e1d4; }}
aside li {{ margin-bottom: 10px; }}
footer {{ text-align: center; color: #66706f; padding: 24px; font-size: 13px; }}
"""]
    # The long tail of a real site's style sheet: component and utility rules.
    for i in range(450):
        colour = "#%06x" % rng.randrange(0x202020, 0xe0e0e0)
        rules.append(f".c-{i} {{ color: {colour}; padding: {rng.randrange(0, 24)}px "
                     f"{rng.randrange(0, 24)}px; margin-inline-end: {rng.randrange(0, 16)}px; "
                     f"border-radius: {rng.randrange(0, 12)}px; }}\n"
                     f".c-{i}:hover {{ background: {colour}22; }}\n")
    return "".join(rules)


def _js(rng):
    parts = ["'use strict';\n(function () {\n"]
    # A framework's worth of small functions the page defines and partly runs.
    for i in range(600):
        a, b = rng.randrange(1, 97), rng.randrange(1, 89)
        parts.append(f"  function helper{i}(list) {{ let s = {a}; for (const v of list) s = (s * {b} + v) % 1000003; "
                     f"return {{ id: 'h{i}', sum: s, label: '{rng.choice(WORDS)}' }}; }}\n")
    parts.append("""
  const helpers = [%s];
  function schedule() {
    const rows = [];
    for (let day = 0; day < 5; day++)
      for (let slot = 0; slot < 6; slot++)
        rows.push(helpers[(day * 6 + slot) %% helpers.length]([day, slot, day * slot]));
    const body = document.getElementById('timetable');
    for (const row of rows.slice(0, 12)) {
      const tr = document.createElement('tr');
      tr.innerHTML = '<td>' + row.label + '</td><td>' + row.id + '</td><td>' + row.sum + '</td>';
      body.appendChild(tr);
    }
  }
  document.addEventListener('DOMContentLoaded', schedule);
  window.addEventListener('load', function () {
    navigator.sendBeacon('%s', 'load');
  });
})();
""" % (", ".join(f"helper{i}" for i in range(600)), BEACON_PATH))
    return "".join(parts)


def _html(rng):
    cards = []
    for i, name in enumerate(COURSES):
        cards.append(f"""<div class="card course c-{i}"><img src="img/course-{i % 6}.png" alt="{name}">
<h3>{name}</h3><p>{_sentence(rng, 14)}</p>
<div class="progress"><span style="width:{rng.randrange(10, 100)}%"></span></div></div>""")
    news = "".join(f"<li><strong>{_sentence(rng, 4)}</strong> {_sentence(rng, 30)}</li>" for _ in range(40))
    grades = "".join(f"<tr><td>{rng.choice(COURSES)}</td><td>{rng.randrange(60, 100)}</td>"
                     f"<td>{_sentence(rng, 6)}</td></tr>" for _ in range(60))
    articles = "".join(f"<section class=\"card c-{100 + i}\"><h2>{_sentence(rng, 5)}</h2>"
                       f"<p>{_sentence(rng, 120)}</p><p>{_sentence(rng, 90)}</p></section>" for i in range(18))
    return f"""<!DOCTYPE html>
<html lang="ar" dir="rtl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>بوابة سورفل للطلاب</title>
<link rel="stylesheet" href="style.css">
<script src="app.js" defer></script>
</head>
<body>
<header><h1>بوابة سورفل للطلاب</h1>
<nav><a href="#">الرئيسية</a><a href="#">مقرراتي</a><a href="#">الجدول</a><a href="#">الدرجات</a><a href="#">الرسائل</a></nav>
<img src="img/avatar.png" alt="الصورة الشخصية" width="40" height="40"></header>
<main>
<div>
<div class="card"><h2>مقرراتي هذا الفصل</h2><div class="courses">{"".join(cards)}</div></div>
<div class="card"><h2>جدول اليوم</h2><table><thead><tr><th>المقرر</th><th>الرمز</th><th>القاعة</th></tr></thead>
<tbody id="timetable"></tbody></table></div>
<div class="card"><h2>الدرجات</h2><table><tbody>{grades}</tbody></table></div>
{articles}
</div>
<aside class="card"><h2>الإعلانات</h2><ul>{news}</ul></aside>
</main>
<footer>© جامعة سورفل — جميع الحقوق محفوظة</footer>
</body>
</html>
"""


def build():
    rng = random.Random(47613)
    files = {
        PAGE_PATH: ("text/html; charset=utf-8", _html(rng).encode(), "no-cache"),
        "/sorvel/style.css": ("text/css; charset=utf-8", _css(rng).encode(), "public, max-age=86400"),
        "/sorvel/app.js": ("text/javascript; charset=utf-8", _js(rng).encode(), "public, max-age=86400"),
        "/sorvel/img/avatar.png": ("image/png", _png(64, 64, 99), "public, max-age=86400"),
    }
    for i in range(6):
        files[f"/sorvel/img/course-{i}.png"] = ("image/png", _png(160, 96, i), "public, max-age=86400")
    return files


if __name__ == "__main__":
    total = 0
    for path, (kind, body, _) in build().items():
        total += len(body)
        print(f"{len(body) / 1024:8.1f} KiB  {path}  ({kind})")
    print(f"{total / 1024:8.1f} KiB  in all")
