#pragma once

#include <QString>

// The maker's addresses as the build set them; each may be empty (then no link is shown).
struct AboutLinks {
    QString websiteHost;
    QString repository; // "owner/name"
    QString repositoryURL;
    QString supportEmail;

    static AboutLinks ofThisBuild();
};
