// The controls of the MLT filter rerezez, in the filter's own units: tap 0 to 6 (2 x tap + 3
// lines), the lines left unfiltered at the top and the bottom (0 to 64) and the MMX box, with
// the Preset row and the tooltips Shotcut's own filters have. No keyframes: the controls move
// in whole steps, and a value between two keyframes would only jump from step to step.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    id: root

    property bool blockUpdate: true
    property var parameters: ['tap', 'top', 'bottom', 'mmx']

    function setControls() {
        blockUpdate = true;
        tapSlider.value = filter.getDouble('tap');
        topSlider.value = filter.getDouble('top');
        bottomSlider.value = filter.getDouble('bottom');
        // Unset, the filter's own default: on.
        mmxCheckBox.checked = filter.get('mmx') === '' || filter.getDouble('mmx') !== 0;
        blockUpdate = false;
    }

    function setParameter(name, value) {
        if (!blockUpdate)
            filter.set(name, value);
    }

    function savePreset(name, tap) {
        filter.set('tap', tap);
        filter.set('top', 0);
        filter.set('bottom', 0);
        filter.set('mmx', 1);
        filter.savePreset(parameters, name);
    }

    width: 350
    height: 180
    Component.onCompleted: {
        if (filter.isNew) {
            // The ends and the middle of the range, then the defaults, which stay set.
            savePreset(qsTr('Smoothest (3 taps)'), 0);
            savePreset(qsTr('Balanced (9 taps)'), 3);
            savePreset(qsTr('Sharpest (15 taps)'), 6);
            savePreset('', 0);
        }
        setControls();
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: root.parameters
            Layout.columnSpan: 2
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Tap')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Filter length: 2 × tap + 3 lines. Every length removes a pure line-to-line alternation; shorter filters also smooth more of the comb at moving edges, longer ones keep vertical detail sharper.')
            }
        }

        Shotcut.SliderSpinner {
            id: tapSlider

            minimumValue: 0
            maximumValue: 6
            decimals: 0
            // The filter length beside the value: 2 x tap + 3 taps.
            suffix: qsTr(' (%1 taps)').arg(2 * value + 3)
            onValueChanged: setParameter('tap', value)
        }

        Shotcut.UndoButton {
            onClicked: tapSlider.value = 0
        }

        Label {
            text: qsTr('Top')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Lines at the top of the picture left unfiltered.')
            }
        }

        Shotcut.SliderSpinner {
            id: topSlider

            minimumValue: 0
            maximumValue: 64
            decimals: 0
            suffix: qsTr(' lines')
            onValueChanged: setParameter('top', value)
        }

        Shotcut.UndoButton {
            onClicked: topSlider.value = 0
        }

        Label {
            text: qsTr('Bottom')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Lines at the bottom of the picture left unfiltered.')
            }
        }

        Shotcut.SliderSpinner {
            id: bottomSlider

            minimumValue: 0
            maximumValue: 64
            decimals: 0
            suffix: qsTr(' lines')
            onValueChanged: setParameter('bottom', value)
        }

        Shotcut.UndoButton {
            onClicked: bottomSlider.value = 0
        }

        Label {
        }

        CheckBox {
            id: mmxCheckBox

            text: qsTr('MMX')
            onCheckedChanged: setParameter('mmx', checked ? 1 : 0)

            Shotcut.HoverTip {
                text: qsTr('Packed arithmetic that saturates at extreme values; unticked, plain arithmetic that wraps. Both give the same pictures for ordinary values.')
            }
        }

        Shotcut.UndoButton {
            onClicked: mmxCheckBox.checked = true
        }

        Label {
            text: qsTr('On a clip marked interlaced the filter takes the fields as they are stored and marks the frame progressive: leave the clip\'s Scan mode as it is.')
            wrapMode: Text.WordWrap
            Layout.columnSpan: 3
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        target: filter
    }
}
