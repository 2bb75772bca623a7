// Output names shared by processes writing into one folder at once (qrlconvert's flat layout):
// a name is claimed by creating a marker of that name in a claims folder, which exactly one
// process can do, so two stations of one name never write over each other.
#pragma once

#include <string>

struct OutputNameClaims {
    std::string outputFolder;  // the shared folder, with its trailing delimiter
    std::string claimsFolder;  // with its trailing delimiter; empty when the run is alone

    // True when path may be taken: the run is alone, path lies outside the shared folder, or
    // its name was free and is now claimed (or the claims folder
    // cannot take markers at all).
    bool claim(const std::string& path) const;
};
