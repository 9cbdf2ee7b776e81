#pragma once

#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "platform/serial_device.h"
#include "support/fake_tick_timer.h"
#include "support/report_recorder.h"
#include "support/scripted_key.h"
#include "support/scripted_line.h"
#include "support/test_support.h"

#include <memory>
#include <optional>

// Program state from its start values with COM1 on a scripted line, the
// window's timer, key and failure reports stood in for: what a run of the
// detector, tick by tick, needs. The port, timer, device factory and port map are put back
// when it goes.
class ScriptedStage
{
public:
    explicit ScriptedStage(ScriptedLine::Timing timing, quint32 seed = 1) : line(timing, seed), key(line)
    {
        resetProgramState();
        setSerialDeviceFactory([this] { return std::make_unique<ScriptedDevice>(line); });
        setComDeviceOverride(QHash<QString, QString>{{"COM1", "scripted"}});
        setLinkTimer(&timer);
    }
    ~ScriptedStage()
    {
        CloseComPort();
        setLinkTimer(nullptr);
        setSerialDeviceFactory({});
        setComDeviceOverride(std::nullopt);
    }
    ScriptedStage(const ScriptedStage &) = delete;
    ScriptedStage &operator=(const ScriptedStage &) = delete;

    ScriptedLine line;
    FakeTickTimer timer;
    ScriptedKey key;
    ReportRecorder reports;
};
