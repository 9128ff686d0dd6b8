#!/usr/bin/python3
"""Draws the program's icon (tarvo-backup.svg: the tray animation's first frame) as PNG files of the hicolor
sizes, 4 x 4 samples per pixel, with nothing but the standard library.

    packaging/icons/gerar-png.py packaging/icons/hicolor
"""
import math
import struct
import sys
import zlib
from pathlib import Path

TAMANHOS = (16, 22, 24, 32, 48, 64, 128, 256)
AMOSTRAS = 4

DISCO = (0x28, 0x6E, 0xC8)
BORDA = (0x14, 0x3C, 0x78)
SETOR = (0xAA, 0xD7, 0xFF)

# In units of the side: the disc's radius and its border's width, the sector's radius, the centre's radius.
RAIO_DISCO, LARGURA_BORDA, RAIO_SETOR, RAIO_CENTRO = 0.44, 1 / 16, 0.36, 0.11


def cor(x, y):
    """The colour at (x, y) of the unit square, or None outside the icon."""
    dx, dy = x - 0.5, 0.5 - y
    r = math.hypot(dx, dy)
    if r <= RAIO_CENTRO:
        return BORDA
    angulo = math.degrees(math.atan2(dy, dx))
    if r <= RAIO_SETOR and 30 <= angulo <= 90:
        return SETOR
    if r <= RAIO_DISCO - LARGURA_BORDA / 2:
        return DISCO
    if r <= RAIO_DISCO + LARGURA_BORDA / 2:
        return BORDA
    return None


def pixels(lado):
    linhas = []
    for py in range(lado):
        linha = bytearray([0])  # filter: none
        for px in range(lado):
            soma = [0, 0, 0]
            cobertas = 0
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    c = cor((px + (sx + 0.5) / AMOSTRAS) / lado, (py + (sy + 0.5) / AMOSTRAS) / lado)
                    if c:
                        cobertas += 1
                        for i in range(3):
                            soma[i] += c[i]
            if cobertas:
                linha += bytes(round(s / cobertas) for s in soma)
            else:
                linha += b"\0\0\0"
            linha.append(round(255 * cobertas / AMOSTRAS ** 2))
        linhas.append(bytes(linha))
    return b"".join(linhas)


def png(lado):
    def bloco(tipo, dados):
        return struct.pack(">I", len(dados)) + tipo + dados + struct.pack(">I", zlib.crc32(tipo + dados))

    cabecalho = struct.pack(">IIBBBBB", lado, lado, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", cabecalho) + bloco(b"IDAT", zlib.compress(pixels(lado), 9)) +
            bloco(b"IEND", b""))


def main():
    destino = Path(sys.argv[1])
    for lado in TAMANHOS:
        pasta = destino / f"{lado}x{lado}" / "apps"
        pasta.mkdir(parents=True, exist_ok=True)
        (pasta / "tarvo-backup.png").write_bytes(png(lado))


if __name__ == "__main__":
    main()
