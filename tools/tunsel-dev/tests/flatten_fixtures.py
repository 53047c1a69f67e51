"""Letter pages for the flatten tests: process fills, a spot colour (Gold, whose CMYK
equivalent is 0.1 0.5 0 0.2) and a black shape, with optional boxes, page entries, catalog
entries and further objects."""
from pdf_objects import stream, pdf as write_pdf


def pdf(objs, path, catalog=b""):
    write_pdf([b"<< /Type /Catalog /Pages 2 0 R %s >>" % catalog] + list(objs), path)


GOLD = (b"[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        b"/C1 [0.1 0.5 0 0.2] /N 1 >>]")
ART = (b"0.6 0.2 0 0 k 72 500 300 200 re f /Gold cs 0.8 scn 200 300 250 300 re f "
       b"0 0 0 1 k 100 100 m 500 150 l 300 400 l h f")


# Pages 3, 4, ... of `count` letter pages drawing ART; `page` extra entries per page.
def letter(path, count=1, box=b"[0 0 612 792]", page=b"", catalog=b"", extra=(), art=ART):
    n = 3 + count
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(count))
    objs = [b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count)]
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox %s /Contents %d 0 R "
             b"/Resources << /ColorSpace << /Gold %d 0 R >> >> %s >>" % (box, n, n + 1, page)
             for _ in range(count)]
    objs += [stream(b"", art), GOLD] + list(extra)
    pdf(objs, path, catalog)
