// A small synthetic station archive in a temporary folder, with one picture of camera U and
// its calibration file, for the window's list and preview tests.
#pragma once

#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "support/temp_dir.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <QString>

#include <string>

struct StationFixture {
    testing_support::TempDir dir;
    std::string archive = dir.file("Station001.q4a");
    bool written = false;

    StationFixture()
    {
        q4sim::StationSettings settings;
        settings.scan.columns = 64;
        settings.scan.pointsPerColumn = 60;
        settings.pictures.perCamera = 1;
        settings.pictures.cameras = std::string(1, 'U');
        written = q4sim::writeStationFile(settings, archive.c_str()) == q4sim::kWritten;
    }

    QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
    QString archivePath() const { return QString::fromStdString(archive); }

    // Copies the archive's entry of that name into the folder; its path, or empty.
    QString extract(const std::string& entryName) const
    {
        QLSFileStream file;
        if (file.Open(archive.c_str(), QLSFileStream::ofRead) != 0)
            return {};
        QLSArchiveFileReader reader(&file);
        if (reader.Read() != 0)
            return {};
        for (int i = 0; i < reader.GetFileCount(); ++i)
            if (entryName == reader.GetFileName(i) && reader.CopyTo(i, dir.file(entryName).c_str()) == 0)
                return path(entryName);
        return {};
    }
};
