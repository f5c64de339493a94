// The viewer widget Korvane: an OpenGL widget that an application subclasses
// to show its scene with a camera, mouse and keyboard control, decorations,
// selection, a state file and snapshots.
//
// Sections of the class (each implemented in its own viewer_*.cpp file):
//   lifecycle and paint pipeline   viewer_lifecycle.cpp
//   drawing helpers, visual hints  viewer_drawing.cpp
//   static glyphs                  viewer_glyphs.cpp
//   mouse bindings and dispatch    viewer_mouse.cpp
//   selection                      viewer_selection.cpp
//   keyboard and path keys         viewer_keyboard.cpp
//   state file                     viewer_state.cpp
//   snapshots                      viewer_snapshot.cpp
//   help window and about box      viewer_help.cpp
#ifndef KORVANE_VIEWER_VIEWER_H
#define KORVANE_VIEWER_VIEWER_H

#include <korvane/config.h>

#include <QGLWidget>

class KORVANE_EXPORT Korvane : public QGLWidget
{
    Q_OBJECT

public:
    // SECTION lifecycle (owner: viewer core)
    // END lifecycle

    // SECTION keyboard (owner: viewer extras)
    // END keyboard

    // SECTION state (owner: viewer extras)
    // END state

    // SECTION snapshot (owner: viewer extras)
    // END snapshot

    // SECTION help (owner: viewer extras)
    // END help
};

#endif
