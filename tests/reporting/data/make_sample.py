#!/usr/bin/env python3
# Writes the sample report's data sets and pictures (run by hand when they must change).
import base64, struct, zlib, os
from xml.sax.saxutils import escape

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample")

def png(w, h, colour):
    r0, g0, b0 = colour
    rows = b""
    for y in range(h):
        row = b"\x00"
        for x in range(w):
            k = (x * 255 // max(1, w - 1))
            row += bytes(((r0 + k) // 2 % 256, (g0 + y * 3) % 256, (b0 + (x ^ y)) % 256))
        rows += row
    def chunk(t, d):
        c = t + d
        return struct.pack(">I", len(d)) + c + struct.pack(">I", zlib.crc32(c) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def dataset(fields, rows):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<dataset version="1">', ' <fields>']
    for name, typ in fields:
        out.append(f'  <field name="{name}" type="{typ}"/>')
    out.append(' </fields>')
    out.append(' <rows>')
    for r in rows:
        cells = []
        for (name, typ), v in zip(fields, r):
            if v is None:
                cells.append('<v null="1"/>')
            elif typ == "blob":
                cells.append('<v>' + base64.b64encode(v).decode() + '</v>')
            else:
                cells.append('<v>' + escape(str(v)) + '</v>')
        out.append('  <r>' + ''.join(cells) + '</r>')
    out.append(' </rows>')
    out.append('</dataset>')
    return "\n".join(out) + "\n"

with open(os.path.join(here, "logo.png"), "wb") as f:
    f.write(png(64, 24, (40, 90, 160)))

long_text = ("Struttura portante in acciaio zincato a caldo, verniciata a polveri; "
             "pannelli di tamponamento coibentati, spessore 60 mm. ") * 14
righe = [
    ("R1", "Serramenti", "Finestra a due ante", 4, 420.5,
     "<p><b>Finestra</b> in PVC a <i>due ante</i>, vetro camera basso emissivo.</p>"
     "<ul><li>Colore bianco</li><li>Maniglia in alluminio</li></ul>", png(48, 32, (200, 40, 40)), ""),
    ("R2", "Serramenti", "Porta d'ingresso", 1, 1890.0,
     "<p>Porta blindata <span style='color:#a16e37'>classe 3</span>, pannello liscio.</p>",
     png(32, 48, (40, 200, 40)), ""),
    ("R3", "Strutture", "Tettoia modulare", 2, 3250.75,
     "<p>" + ("Tettoia con copertura in policarbonato alveolare, gronda integrata e pluviale. " * 30) + "</p>",
     png(40, 40, (40, 40, 200)), long_text),
    ("R4", "Strutture", "Pergola bioclimatica", 1, 12800.0,
     "<p>Lamelle orientabili motorizzate, sensore pioggia e vento.</p>", None, ""),
]
fields = [("idRiga", "string"), ("txGruppo", "string"), ("txProdotto", "string"),
          ("nuQuantita", "integer"), ("vlPrezzo", "float"), ("txDescrizione", "string"),
          ("imgProdotto", "blob"), ("txNote", "string")]
with open(os.path.join(here, "righe.xml"), "w") as f:
    f.write(dataset(fields, righe))

voci = [("R1", "Larghezza", "1200 mm"), ("R1", "Altezza", "1400 mm"), ("R2", "Luce", "900 x 2100 mm"),
        ("R3", "Campate", "3"), ("R3", "Profondità", "4000 mm"), ("R4", "Superficie", "16 m²")]
with open(os.path.join(here, "voci.xml"), "w") as f:
    f.write(dataset([("idRiga", "string"), ("txVoce", "string"), ("txValore", "string")], voci))

immagini = [("R1", "Vista interna", png(60, 40, (120, 120, 40))),
            ("R1", "Dettaglio maniglia", png(30, 30, (40, 120, 120))),
            ("R3", "Montaggio", png(80, 40, (200, 120, 40))),
            ("R3", "Corrotta", b"\x89PNG\r\n\x1a\nnot really a picture")]
with open(os.path.join(here, "immagini.xml"), "w") as f:
    f.write(dataset([("idRiga", "string"), ("txDidascalia", "string"), ("imgNodo", "blob")], immagini))
