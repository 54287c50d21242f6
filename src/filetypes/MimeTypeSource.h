// SPDX-License-Identifier: MIT
#pragma once

#include "filetypes/RegisteredTypeSource.h"

namespace fendrake {

// The registered types of the system's shared MIME database (QMimeDatabase): every simple
// file-name suffix of every type, each resolved to the type the database prefers for it, in
// ascending order of the suffix. A type without a comment has an empty description.
// Thread safety: safe for concurrent use.
class MimeTypeSource : public RegisteredTypeSource {
public:
    QList<RegisteredType> registeredTypes() const override;
};

}  // namespace fendrake
