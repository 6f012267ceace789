# Sourced by the Wine scripts: one private 64-bit prefix, quiet, no debugger, no menu entries.
VELUMO_CACHE=${VELUMO_CACHE:-$HOME/.cache/velumo}
export WINEPREFIX=${VELUMO_WINEPREFIX:-$VELUMO_CACHE/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
export WINELOADER=/usr/lib/wine/wine64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
