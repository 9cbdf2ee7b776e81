#pragma once

#include "footswitch/page_turn.h"
#include "support/scripted_line.h"

#include <QList>

// The page-turn key on a scripted line: notes each turn with the line's tick,
// virtual time and the byte the turning read took.
class ScriptedKey final : public PageTurnKey
{
public:
    explicit ScriptedKey(const ScriptedLine &line) : line_(line) {}
    void pressPageDown() override { turns.append({line_.tick, line_.now, line_.lastRead}); }
    // The back switch's turns are noted apart: no echo leads to them.
    void pressPageUp() override { backTicks.append(line_.tick); }
    // The ticks the turns came on, in order.
    QList<int> ticks() const
    {
        QList<int> ticks;
        for (const ScriptedTurn &turn : turns)
            ticks.append(turn.tick);
        return ticks;
    }
    QList<ScriptedTurn> turns;
    // The ticks Page Up came on, in order.
    QList<int> backTicks;

private:
    const ScriptedLine &line_;
};
