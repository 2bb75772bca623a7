// What the option controls do when the point-cloud format or the preview switch changes.
#pragma once

#include "app/driver/converter_state.h"
#include "app/driver/list_model.h"

// The check boxes and picture formats a point-cloud format imposes.
struct CloudFormatEffects {
    bool ignoreOptionsChecked; // cbIgnoreGPS and cbIgnoreTilt checked ...
    bool ignoreOptionsEnabled; // ... and enabled
    bool otherImageFormatsEnabled; // PNG and TIFF; JPEG stays enabled and becomes the choice
};
CloudFormatEffects cloudFormatEffects(CloudFormat format);

// The format's radio button became checked: the format is chosen and its effects applied.
void selectCloudFormat(ConverterOptions& options, CloudFormat format);

// Several formats written from one conversion of each scan. The options follow a leading format
// that is not a text list (a text list is written with the options its own format imposes): the
// one leading already while it stays in the set, otherwise the first; they are set again only
// when the leading format changes, so a choice made for it stays. formats: not empty.
void selectCloudFormats(ConverterOptions& options, std::vector<CloudFormat> formats);

// The chosen format, then the further ones, each once.
std::vector<CloudFormat> requestedCloudFormats(const ConverterOptions& options);

// The preview switch changed: it is stored and the main list's selection handled again.
MainListView setPreview(ConverterOptions& options, FileLists& lists, bool previewOn);
