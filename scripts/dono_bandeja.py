"""Exits 0 when a tray host owns the system tray selection of screen 0 on $DISPLAY (printing its window), 1 when
nobody owns it, 2 when the X server cannot be reached. Uses the X library the tray host and xdotool already need.
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

tela = x11.XOpenDisplay(None)
if not tela:
    sys.exit(2)
dono = x11.XGetSelectionOwner(tela, x11.XInternAtom(tela, b"_NET_SYSTEM_TRAY_S0", 0))
x11.XCloseDisplay(tela)
if not dono:
    sys.exit(1)
print(hex(dono))
