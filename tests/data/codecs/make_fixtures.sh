#!/bin/sh
# Regenerates the codec fixtures and their expected pixels (Pillow and ImageMagick needed).
set -eu
exec /usr/bin/python3 "$(dirname "$0")/make_fixtures.py"
