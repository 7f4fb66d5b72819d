// MetabaseFilters: IIS 6's filters container "IIS://localhost/w3svc/Filters" as IISEditor
// binds it: on Windows through ADSI (registration/AdsiObject_win32), elsewhere in this
// platform's store (registration/Metabase). Both object types answer the same calls (Get,
// Put, SetInfo, GetObject, Create, Delete), so the registration steps are one code over
// MetabaseObject. Private to iis/; the caller owns the object for one operation.
#pragma once

#include <memory>
#include <string>

#include "registration/Metabase.h"
#ifdef _WIN32
#include "registration/AdsiObject_win32.h"
#endif

namespace quovara {

#ifdef _WIN32
using MetabaseObject = AdsiObject;
#else
using MetabaseObject = Metabase;
#endif

// The filters container, or nullptr when it cannot be bound; `storePath` names the store
// here and is not used on Windows.
std::unique_ptr<MetabaseObject> BindMetabaseFilters(const std::string& storePath);

}  // namespace quovara
