// Shotcut's entry for the frei0r effect rerezez.so; the controls are in ui.qml.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Ridizozu")
    keywords: qsTr('interlaced comb stripes fields deinterlace vertical smoothing lines') + ' ridizozu rerezez'
    mlt_service: 'frei0r.rerezez'
    objectName: 'rerezez'
    qml: 'ui.qml'
}
