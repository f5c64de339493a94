#!/usr/bin/env python3
# Writes the seed corpus of fuzz_feedback (corpus/fuzz_feedback/): feedback
# buffers as OpenGL writes them in GL_3D_COLOR mode, each behind a flag byte
# (see fuzz_feedback.cpp: bits 1 cull, 2 remove hidden, 4 tight box, 8 black
# and white, 16 background, 32/64 sort method, 128 raw buffer).
import os
import random
import struct

PASS, POINT, LINE, POLYGON, BITMAP, DRAW_PIXEL, COPY_PIXEL, LINE_RESET = range(0x700, 0x708)
CULL, HIDDEN, TIGHT, BW, BACKGROUND, RAW = 1, 2, 4, 8, 16, 128
NONE, BSP, TOPO, ADVANCED = 0, 32, 64, 96


def vertex(x, y, z, r=1.0, g=0.5, b=0.2, a=1.0):
    return [x, y, z, r, g, b, a]


def point(p):
    return [POINT] + vertex(*p)


def line(p, q, token=LINE):
    return [token] + vertex(*p) + vertex(*q)


def polygon(*points):
    words = [POLYGON, len(points)]
    for p in points:
        words += vertex(*p)
    return words


def write(directory, name, flags, words):
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(bytes([flags]))
        f.write(struct.pack('<%df' % len(words), *words))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_feedback')
    os.makedirs(out, exist_ok=True)

    # Two overlapping triangles at different depths, a line and a point.
    overlap = (polygon((10, 10, 0.2), (200, 20, 0.2), (100, 180, 0.3))
               + polygon((50, 30, 0.5), (250, 60, 0.1), (80, 220, 0.9))
               + line((0, 0, 0.5), (300, 200, 0.4)) + point((150, 150, 0.1)))
    write(out, 'overlap_nosort', NONE, overlap)
    write(out, 'overlap_bsp_all_options', BSP | CULL | HIDDEN | TIGHT | BW | BACKGROUND, overlap)
    write(out, 'overlap_topological', TOPO | HIDDEN, overlap)

    # Three triangles each in front of the next: a cycle for the topological sorts.
    cycle = (polygon((0, 0, 0.1), (300, 20, 0.9), (0, 40, 0.1))
             + polygon((280, 0, 0.1), (300, 300, 0.9), (240, 0, 0.1))
             + polygon((300, 280, 0.1), (0, 300, 0.9), (300, 240, 0.1)))
    write(out, 'cycle_topological', TOPO, cycle)
    write(out, 'cycle_advanced_hidden', ADVANCED | HIDDEN, cycle)
    write(out, 'cycle_bsp', BSP, cycle)

    # Degenerate primitives: a zero-length line, collinear and coincident
    # triangles, a clipped (four-vertex) polygon, pass-through and raster tokens.
    degenerate = (line((5, 5, 0.5), (5, 5, 0.5)) + line((1, 1, 0), (9, 9, 1), LINE_RESET)
                  + polygon((0, 0, 0), (10, 10, 0), (20, 20, 0))
                  + polygon((3, 3, 0.3), (3, 3, 0.3), (3, 3, 0.3))
                  + polygon((0, 0, 0.1), (100, 0, 0.2), (100, 100, 0.3), (0, 100, 0.4))
                  + [PASS, 42.0, BITMAP] + vertex(1, 1, 1) + [DRAW_PIXEL] + vertex(2, 2, 0)
                  + [COPY_PIXEL] + vertex(3, 3, 0))
    write(out, 'degenerate_bsp', BSP | CULL, degenerate)
    write(out, 'degenerate_advanced', ADVANCED, degenerate)

    # A clockwise (back-facing) triangle and a counter-clockwise one.
    faces = (polygon((0, 0, 0.5), (0, 100, 0.5), (100, 0, 0.5))
             + polygon((0, 0, 0.4), (100, 0, 0.4), (0, 100, 0.4)))
    write(out, 'backfaces_culled', CULL | TIGHT, faces)

    # Shaded primitives: colour changes along a line and across a triangle.
    shaded = line((0, 0, 0.2), (400, 300, 0.6))
    shaded[4:7] = [0.0, 0.0, 1.0]
    tri = polygon((10, 10, 0.3), (300, 40, 0.3), (150, 250, 0.3))
    tri[5:8] = [0.0, 1.0, 0.0]
    write(out, 'shaded_nosort', NONE, shaded + tri)

    # Random triangles and lines: many BSP cuts.
    rng = random.Random(7)
    mesh = []
    for i in range(24):
        mesh += polygon(*[(rng.uniform(0, 400), rng.uniform(0, 300), rng.uniform(0, 1))
                          for _ in range(3)])
        if i % 4 == 0:
            mesh += line((rng.uniform(0, 400), rng.uniform(0, 300), rng.uniform(0, 1)),
                         (rng.uniform(0, 400), rng.uniform(0, 300), rng.uniform(0, 1)))
    write(out, 'mesh_bsp_bw', BSP | BW, mesh)
    write(out, 'mesh_advanced', ADVANCED, mesh)

    write(out, 'empty', NONE, [])
    # A buffer that ends inside a polygon, given raw to the parser.
    write(out, 'truncated_raw', RAW, polygon((0, 0, 0), (1, 0, 0), (0, 1, 0))[:-5])
    write(out, 'overlap_raw', RAW, overlap)


if __name__ == '__main__':
    main()
