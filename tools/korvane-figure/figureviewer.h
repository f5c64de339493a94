// The viewer of korvane-figure: a Korvane widget that draws the loaded meshes
// with a fixed light, optionally with their outlines, and places its camera
// from an azimuth and an elevation.
#ifndef KORVANE_FIGURE_FIGUREVIEWER_H
#define KORVANE_FIGURE_FIGUREVIEWER_H

#include "meshloader.h"

#include <korvane/viewer/viewer.h>

#include <QImage>
#include <QVector>

struct FigureStyle
{
    bool edges = false;
    bool blackAndWhite = false;
    bool cullBackFaces = false;
};

class FigureViewer : public Korvane
{
public:
    FigureViewer(const QVector<FigureMesh>& meshes, const FigureStyle& style);

    // Fits the scene sphere to the meshes' bounding box.
    void fitScene();
    // Looks at the scene's centre from azimuth (around +Y, from +Z towards
    // +X) and elevation (towards +Y), in degrees, at the distance that shows
    // the whole scene.
    void setView(double azimuthDegrees, double elevationDegrees);
    // The frame drawn once more into the back buffer and read there, so
    // that nothing covering the window can show in it; RGB32.
    QImage renderFrame();

protected:
    void init() override;
    void draw() override;
    QString helpString() const override;

private:
    void setupLighting() const;
    void drawTriangles(bool withColors) const;
    // towardEye: the share of the way to the camera each vertex is moved.
    void drawOutlines(float towardEye) const;

    QVector<FigureMesh> meshes_;
    FigureStyle style_;
    QVector<float> outlines_; // two positions per edge
};

#endif
