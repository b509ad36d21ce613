// Shotcut's entry for the MLT filter rerezez; the controls are in ui.qml. Shotcut's search reads
// the name and the keywords. The objectName differs from the frei0r effect's ('rerezez'), so
// that projects holding either open with their own controls.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Deinterlace: Ridizozu')
    keywords: qsTr('interlace deinterlace interlaced comb stripes fields vertical smoothing', 'search keywords for the Deinterlace: Ridizozu video filter') + ' deinterlace: ridizozu rerezez #yuv'
    mlt_service: 'rerezez'
    objectName: 'rerezezMlt'
    qml: 'ui.qml'
}
