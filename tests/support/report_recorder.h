#pragma once

#include "footswitch/serial_link.h"

#include <QList>
#include <QStringList>

// Stands in for the window where the serial link reports a failed port:
// records each report with what the link's state was as it came.
class ReportRecorder final : public LinkReports
{
public:
    struct Report
    {
        QString text;
        bool portFailed = false;
    };
    ReportRecorder() { setLinkReports(this); }
    ~ReportRecorder() override { releaseLinkReports(this); }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;
    void reportPortFailure(const QString &message) override { reports.append({message, PortFailed != 0}); }
    // The texts only.
    QStringList texts() const
    {
        QStringList result;
        for (const Report &report : reports)
            result << report.text;
        return result;
    }
    QList<Report> reports;
};
