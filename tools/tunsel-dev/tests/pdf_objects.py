"""Small PDF files for the driver tests: a stream object's text, and a whole file from its
objects' texts (object i + 1 is objs[i]; the catalog is object 1) with a matching
cross-reference table."""


def stream(d, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (d, len(data), data)


def pdf(objs, path):
    out = bytearray(b"%PDF-1.7\n")
    offs = []
    for i, body in enumerate(objs, 1):
        offs.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open(path, "wb").write(out)
