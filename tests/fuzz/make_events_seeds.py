#!/usr/bin/env python3
# Writes the seed corpus of fuzz_events (corpus/fuzz_events/): operation
# sequences in the byte encoding that fuzz_events.cpp decodes (one opcode
# byte, taken modulo 24, then the operation's own bytes). Each seed reaches
# one part of the event handling: drags of the camera and of the constrained
# frame, the grabbers, the paths, flying, the wheel notification, selection,
# the dialogs, rebinding and the API calls.
import os

PRESS, MOVE, RELEASE, DOUBLE, WHEEL, KEY, PATH_TWICE, DRAG, WAIT = 0, 2, 4, 5, 6, 7, 9, 10, 12
FRAME, GRABBER, CAMERA, REBIND_MOUSE, REBIND_KEY, MODE, STATE, SNAPSHOT = 13, 14, 15, 16, 17, 18, 19, 20
ANIMATION, RESIZE, MISC = 21, 22, 23
LEFT, MIDDLE, RIGHT = 0, 1, 2
SHIFT, CTRL, ALT, META = 1, 2, 4, 8
KEYS = ['A', 'G', 'F', 'Z', '?', 'Esc', 'S', 'Space', 'Return', 'H', 'C', 'Left', 'Right', 'Up',
        'Down', '+', '-', 'F1', 'F2', 'F3', 'F12', 'X', 'Enter']
DELAYS = [0, 2, 5, 10, 20, 40, 80, 420]
CENTRE = (128, 128)


def key(name, mods=0):
    return [KEY, KEYS.index(name), mods]


def wait(ms):
    return [WAIT, DELAYS.index(ms)]


def drag(button, mods, start, moves, release=True, end=CENTRE):
    out = [DRAG, button, mods, *start, len(moves) - 1]
    for m in moves:
        if isinstance(m, tuple):
            out += [2, *m]  # a plain move
        else:
            out += m  # [0, key, mods, x, y] or [1, ms, x, y]
    out += [1 if release else 0]
    if release:
        out += list(end)
    return out


SEEDS = {
    'rotate_spin': drag(LEFT, 0, CENTRE, [(140, 128), (160, 130), (200, 135)], end=(230, 140))
    + wait(80) + wait(40),
    'frame_drag_deleted': [PRESS, LEFT, 150, 120, CTRL, MOVE, 170, 130, CTRL, FRAME, 2,
                           MOVE, 190, 140, CTRL, RELEASE, LEFT, 190, 140, CTRL]
    + drag(RIGHT, CTRL, CENTRE, [(100, 90), (80, 70)]),
    'frame_replaced': [FRAME, 0] + drag(LEFT, CTRL, CENTRE, [(150, 150), [1, 5, 180, 170]])
    + [FRAME, 1, 1, FRAME, 1, 0] + drag(MIDDLE, CTRL, CENTRE, [(128, 160)]),
    # The plain grabber projects near (116, 106), the second frame near (170, 170).
    'grabber_deleted': [MOVE, 112, 100, 0, MOVE, 116, 106, 0, PRESS, LEFT, 116, 106, 0,
                        MOVE, 120, 110, 0, GRABBER, 1, 0, MOVE, 124, 114, 0,
                        RELEASE, LEFT, 124, 114, 0, GRABBER, 0, 1, MOVE, 200, 100, 0,
                        WHEEL, 150, 200, 100, 0],
    'handle_grabbed': [MOVE, 170, 170, 0, WHEEL, 150, 170, 170, 0, PRESS, LEFT, 170, 170, 0,
                       MOVE, 180, 175, 0, GRABBER, 0, 0, MOVE, 190, 180, 0,
                       RELEASE, LEFT, 190, 180, 0, DOUBLE, LEFT, 128, 128, 0, 1],
    'paths': key('F1', ALT) + key('F1') + wait(40) + [PATH_TWICE, 1, 0] + key('F3')
    + wait(80) + key('F2') + [PATH_TWICE, 0, 0] + key('C') + wait(20),
    'fly': [MODE] + drag(LEFT, 0, CENTRE, [[1, 40, 130, 128], (135, 130)]) + wait(20)
    + drag(RIGHT, 0, CENTRE, [[1, 20, 128, 120]]) + [WHEEL, 100, 128, 128, 0, MODE],
    'wheel_notification': [WHEEL, 200, 128, 128, 0, WHEEL, 60, 128, 128, CTRL, WAIT, 5,
                           WHEEL, 90, 128, 128, 0] + wait(420),
    'keys': sum((key(k) for k in KEYS if k not in ('Esc', 'S', 'H')), []),
    'keys_modified': key('?', SHIFT) + key('Return', ALT) + wait(10) + key('Return', ALT)
    + key('F12', ALT) + key('F12', ALT | SHIFT) + key('+', CTRL) + key('Left', META),
    'dialogs': key('S') + key('H'),
    'snapshot_dialog_and_close': key('S', CTRL) + key('Esc') + key('A'),
    'keys_during_drag': drag(LEFT, 0, CENTRE, [[0, KEYS.index('Space'), 0, 150, 140],
                                               [0, KEYS.index('F1'), 0, 160, 150],
                                               [0, KEYS.index('A'), CTRL, 170, 160]],
                             release=False) + [RELEASE, LEFT, 10, 10, 0],
    # Snapshot: raster flag, PNG flag, vectorial format, options, sort method.
    'snapshots': [SNAPSHOT, 0, 0, 0, 0x3D, 3, SNAPSHOT, 1, 1, 0, 0, 0, SNAPSHOT, 0, 0, 2, 1, 2],
    'state_file': [STATE, 1, CAMERA, STATE, 0, STATE, 1],
    'api': [CAMERA, ANIMATION] + wait(80) + [ANIMATION, RESIZE, 40, 30, CAMERA, FRAME, 1, 1,
                                            MODE, FRAME, 0],
    'select': [PRESS, LEFT, 60, 128, SHIFT, RELEASE, LEFT, 60, 128, SHIFT,
               MISC, 0, 128, 128, MISC, 0, 250, 5],
    'zoom_on_region': drag(MIDDLE, SHIFT, (60, 60), [(120, 100), (200, 180)]),
    'double_clicks': [DOUBLE, LEFT, 128, 128, 0, 1, DOUBLE, MIDDLE, 128, 128, 0, 0,
                      DOUBLE, RIGHT, 128, 128, 0, 1, DOUBLE, LEFT, 128, 128, CTRL, 0,
                      DOUBLE, RIGHT, 128, 128, CTRL, 0,
                      PRESS, RIGHT, 128, 128, 0, DOUBLE, LEFT, 128, 128, 0, 0,
                      PRESS, MIDDLE, 128, 128, 0, DOUBLE, RIGHT, 128, 128, 0, 0],
    'rebind': [REBIND_MOUSE, 0, 0, 0, 1, 1, 1, 0, 0,
               REBIND_MOUSE, 1, 1, 1, 0, 3, 0, 0, 0,
               REBIND_MOUSE, 0, 0, 2, 1, 2, 0, CTRL, 0,
               REBIND_KEY, 0, 0, 0, 7, REBIND_KEY, 17, 0, 1, 2]
    + drag(LEFT, 0, CENTRE, [(150, 150)]) + key('A') + key('F1', ALT),
    'outside': [RELEASE, LEFT, 0, 0, 0, PRESS, RIGHT, 255, 255, 0, MOVE, 0, 255, 0,
                PRESS, LEFT, 255, 0, SHIFT | CTRL | ALT | META, MOVE, 128, 128, 15,
                RELEASE, MIDDLE, 3, 3, 0],
    'empty': [],
}


def main():
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_events')
    os.makedirs(directory, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(directory, name), 'wb') as f:
            f.write(bytes(b & 0xFF for b in data))


if __name__ == '__main__':
    main()
