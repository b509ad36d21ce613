// The controls of rerezez.so in the editor's units: tap 0 to 6 (2 x tap + 3 lines), the lines
// left unfiltered at the top and the bottom (0 to 64) and the MMX box. The effect takes each as
// a number from 0 to 1: tap / 6, lines / 64, the box as 1 or 0. No keyframes: the controls
// move in whole steps, and a value between two keyframes would only jump from step to step.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    property bool blockUpdate: true

    function setControls() {
        blockUpdate = true;
        tapSlider.value = Math.round(filter.getDouble('tap') * 6);
        topSlider.value = Math.round(filter.getDouble('top') * 64);
        bottomSlider.value = Math.round(filter.getDouble('bottom') * 64);
        // Unset, the effect's own default: on.
        mmxCheckBox.checked = filter.get('mmx') === '' || filter.getDouble('mmx') >= 0.5;
        blockUpdate = false;
    }

    function setParameter(name, value) {
        if (!blockUpdate)
            filter.set(name, value);
    }

    width: 350
    height: 150
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set('tap', 0);
            filter.set('top', 0);
            filter.set('bottom', 0);
            filter.set('mmx', 1);
        }
        setControls();
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Tap')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: tapSlider

            minimumValue: 0
            maximumValue: 6
            decimals: 0
            // The filter length beside the value: 2 x tap + 3 lines.
            suffix: qsTr(' (%1 lines)').arg(2 * value + 3)
            onValueChanged: setParameter('tap', value / 6)
        }

        Shotcut.UndoButton {
            onClicked: tapSlider.value = 0
        }

        Label {
            text: qsTr('Top')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: topSlider

            minimumValue: 0
            maximumValue: 64
            decimals: 0
            suffix: qsTr(' lines')
            onValueChanged: setParameter('top', value / 64)
        }

        Shotcut.UndoButton {
            onClicked: topSlider.value = 0
        }

        Label {
            text: qsTr('Bottom')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: bottomSlider

            minimumValue: 0
            maximumValue: 64
            decimals: 0
            suffix: qsTr(' lines')
            onValueChanged: setParameter('bottom', value / 64)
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
        }

        Shotcut.UndoButton {
            onClicked: mmxCheckBox.checked = true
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
