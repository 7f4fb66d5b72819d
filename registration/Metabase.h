// Metabase: this platform's stand-in for ADSI over the IIS 6 metabase. One Metabase object
// is one bound directory object, either the filters container
// "IIS://localhost/w3svc/Filters" or one of its children, with the calls IIS 6's ADSI
// offers for them: Get/Put on a property cache, SetInfo to commit it, and on the container
// GetObject, Create and Delete of children.
//
// Each object reads the store file when it is bound and writes it (atomically, merging
// only the properties Put on this object) at SetInfo and Delete; a write changes only the
// lines of those properties or of the deleted child, so an operator's comments and blank
// lines stay. Objects are owned by the caller and released by destroying them; one thread
// uses an object at a time.
//
// A stand-in for a Windows facility, yet not in platform/: every call reads or edits the
// store's file format (MetabaseReader, MetabaseStore), so it stands beside that format.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "registration/MetabaseStore.h"

namespace quovara {

class Metabase {
 public:
  // The ADsPath of the filters container, the only path Bind accepts.
  static constexpr const char* kFiltersPath = "IIS://localhost/w3svc/Filters";

  // Binds the object at `adsPath` (ADsGetObject); nullptr when the path is not the filters
  // container (compared without case) or the store file cannot be read.
  static std::unique_ptr<Metabase> Bind(
      const std::string& adsPath, const std::string& storePath = MetabaseStore::DefaultPath());

  // Creates the store at `storePath` with an empty FilterLoadOrder text; keeps an existing
  // store as it is. IOError when the file cannot be written, Corruption when an existing
  // one is malformed.
  static Status CreateStore(const std::string& storePath = MetabaseStore::DefaultPath());

  // Reads a property from the cache; false when the object has no such property.
  bool Get(const std::string& name, MetabaseValue& value) const;
  // Sets a property in the cache; false when the name is not a valid property name or the
  // text holds a zero byte.
  bool Put(const std::string& name, const MetabaseValue& value);
  // Writes the properties Put since binding to the store: IOError when the store cannot be
  // read or written, Corruption when it is malformed, NotFound when this child is gone.
  Status SetInfo();

  // The container's child of class `className` and name `name` (both without case), or
  // nullptr when there is none or this object is not the container.
  std::unique_ptr<Metabase> GetObject(const std::string& className, const std::string& name) const;
  // A new child, stored at its first SetInfo; nullptr when the name is invalid or taken
  // (by an object of any class) or this object is not the container.
  std::unique_ptr<Metabase> Create(const std::string& className, const std::string& name) const;
  // Removes the child of this class and name from the store at once; false when it does
  // not exist or the store cannot be written.
  bool Delete(const std::string& className, const std::string& name);

 private:
  Metabase(std::string storePath, MetabaseNode node, bool isContainer, bool isNew);

  std::string storePath_;
  MetabaseNode node_;              // the property cache
  std::set<std::string> changed_;  // lower-cased names Put since binding
  bool isContainer_;
  bool isNew_;  // created, not yet in the store
};

}  // namespace quovara
