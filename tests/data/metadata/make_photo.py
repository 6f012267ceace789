#!/usr/bin/python3
"""Writes photo.jpg, a small JPEG with camera EXIF data and an XMP packet, with Pillow (Debian's
python3-pil). Run from this folder."""
import io
import struct

from PIL import Image, TiffImagePlugin

R = TiffImagePlugin.IFDRational
exif = Image.Exif()
exif[0x010F] = "Velumo Camera"  # Make
exif[0x0110] = "VC-1"  # Model
exif[0x011A] = R(72, 1)  # XResolution
exif[0x9999] = 7  # a tag no list knows
exif[0x8769] = {  # Exif IFD
    0x829A: R(1, 250),  # ExposureTime
    0x829D: R(28, 10),  # FNumber
    0x8827: 200,  # ISOSpeedRatings
}
exif[0x8825] = {  # GPS IFD
    1: "N",  # GPSLatitudeRef
    2: (R(52, 1), R(30, 1), R(155, 10)),  # GPSLatitude
}

XMP = b"""<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">
   <xmp:CreatorTool> Velumo Test </xmp:CreatorTool>
  </rdf:Description>
  <rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/">
   <photoshop:City>Berlin</photoshop:City>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>"""

image = Image.new("RGB", (8, 6), (200, 120, 40))
buffer = io.BytesIO()
image.save(buffer, "JPEG", quality=90, exif=exif.tobytes())
jpeg = buffer.getvalue()
payload = b"http://ns.adobe.com/xap/1.0/\x00" + XMP
segment = b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload
# After the APP0 and APP1 (EXIF) segments that Pillow writes first.
at = 2
while jpeg[at + 1] in (0xE0, 0xE1):
    at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
with open("photo.jpg", "wb") as f:
    f.write(jpeg[:at] + segment + jpeg[at:])
