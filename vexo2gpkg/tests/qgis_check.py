#!/usr/bin/python3
"""QGIS as a real client of vexo2gpkg's GeoPackage: the sample job, with the
error markers of tramos and superficies, is loaded with its stored default
styles, checked (labels on, markers and problems red) and rendered to a PNG
that must not be blank.

usage: qgis_check.py BIN_DIR SAMPLE_JOB WORK_DIR [--save PNG]
"""
import os
import shutil
import subprocess
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsMapRendererSequentialJob, QgsMapSettings, QgsPalLayerSettings, QgsRectangle,
                       QgsVectorLayer)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

LAYERS = ["hojas", "manzanas", "parcelas", "lineas", "puntos", "textos", "rotulos", "marcas", "topologia"]
RED = "#e31a1c"


def fail(msg):
    print("qgis_check: " + msg, file=sys.stderr)
    sys.exit(1)


def main():
    bin_dir, sample, work = sys.argv[1:4]
    save = sys.argv[sys.argv.index("--save") + 1] if "--save" in sys.argv else None
    job = os.path.join(work, "job")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(sample, job)
    for prog in ("tramos", "superficies"):
        subprocess.run([os.path.join(bin_dir, prog)], cwd=job, check=True, capture_output=True)
    subprocess.run([os.path.join(bin_dir, "vexo2gpkg"), "-q"], cwd=job, check=True)
    gpkg = os.path.join(job, "TREN.gpkg")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.environ["XDG_RUNTIME_DIR"] = runtime

    app = QgsApplication([], False)
    app.initQgis()
    try:
        check(gpkg, work, save)  # every QGIS object is gone before QGIS exits
    finally:
        app.exitQgis()


def check(gpkg, work, save):
    layers = {}
    for name in LAYERS:
        layer = QgsVectorLayer(gpkg + "|layername=" + name, name, "ogr")
        if not layer.isValid():
            fail("layer %s does not load" % name)
        layers[name] = layer
    # The default styles came from layer_styles.
    for name in ("textos", "rotulos", "marcas", "topologia", "hojas"):
        if not layers[name].labelsEnabled():
            fail("labels of %s are not enabled" % name)
    for name in ("marcas", "topologia"):
        colour = layers[name].renderer().symbol().color().name()
        if colour != RED:
            fail("%s drawn in %s, not red" % (name, colour))
    if layers["lineas"].renderer().type() != "categorizedSymbol":
        fail("lines are not coloured by group: %s" % layers["lineas"].renderer().type())
    text_settings = layers["textos"].labeling().settings()  # kept: the properties live in it
    text_dd = text_settings.dataDefinedProperties()
    if not text_dd.isActive(QgsPalLayerSettings.Size) or not text_dd.isActive(QgsPalLayerSettings.LabelRotation):
        fail("texts are not labelled at their height and angle")
    if layers["marcas"].featureCount() == 0:
        fail("no error markers")

    settings = QgsMapSettings()
    settings.setLayers([layers[n] for n in reversed(LAYERS)])
    settings.setDestinationCrs(layers["hojas"].crs())
    # The south-west part of sheet 30SVK1200S, where a marker lies.
    settings.setExtent(QgsRectangle(410000, 4420000, 410480, 4420240))
    settings.setOutputSize(QSize(1600, 800))
    settings.setBackgroundColor(QColor(255, 255, 255))
    render = QgsMapRendererSequentialJob(settings)
    render.start()
    render.waitForFinished()
    image = render.renderedImage()
    out = os.path.join(work, "vexo2gpkg.png")
    if not image.save(out, "PNG"):
        fail("cannot save " + out)
    # Not blank: many pixels drawn, in several colours, red among them.
    drawn, red, colours = 0, 0, set()
    for y in range(0, image.height(), 2):
        for x in range(0, image.width(), 2):
            c = image.pixel(x, y) & 0xFFFFFF
            if c != 0xFFFFFF:
                drawn += 1
                colours.add(c)
                r, g, b = c >> 16, (c >> 8) & 255, c & 255
                if r > 180 and g < 80 and b < 80:
                    red += 1
    total = (image.width() // 2) * (image.height() // 2)
    if drawn < total * 0.02 or len(colours) < 8 or red == 0:
        fail("the picture looks blank: %d of %d pixels drawn, %d colours, %d red" % (drawn, total, len(colours), red))
    if save:
        shutil.copyfile(out, save)
    print("qgis_check: %d of %d pixels drawn, %d colours, %d red; %s" % (drawn, total, len(colours), red, out))


if __name__ == "__main__":
    main()
