#pragma once
// TSepDataContainer: a data container with one key space per accessor family, so one caller key
// can hold a text, a wide text, an integer and a flag at once without converting between them.
// Each family adds its constant to the caller's key (wrapping at 32 bits); Int64, Float,
// TextPointer and Binary accessors use the key unchanged. It also owns lists and sub-containers
// by key: they are freed on Clear, on destruction and when replaced, deep-copied by Assign and
// Clone, and carried by the stream form as numbered references checked when read back. It can
// also hold a reference-counted object (a server record or set) by key, holding one reference
// on it for as long as it keeps it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "editing/containers/data_container.h"
#include "foundation/guid.h"
#include "foundation/ref_object.h"

namespace quillon {

class TCustomSortedList;

// A list of borrowed pointers: the owner of the list does not own the items.
class TPointerList {
 public:
  std::vector<void*> items;
};

enum class TKeyFamily : int { Str, Wide, Int, Bool, List, Child, Guid, Ref };

// The constant a family adds to the caller's key.
uint32_t KeyFamilyOffset(TKeyFamily family);
// The stored key of a caller key in a family.
int32_t FamilyKey(TKeyFamily family, int32_t key);

// The boolean key that marks a container standing for a server record as stored on the server.
inline constexpr int32_t kStoredFlagKey = 100;
// The key under which such a container holds the record's key as loaded.
inline constexpr int32_t kLoadedKeyKey = 101;

class TSepDataContainer : public TDataContainer {
 public:
  TSepDataContainer();
  ~TSepDataContainer() override;

  std::string GetStr(int32_t key) const override;
  void SetStr(int32_t key, std::string_view text) override;
  int32_t GetInt(int32_t key) const override;
  void SetInt(int32_t key, int32_t value) override;
  std::u16string GetWide(int32_t key) const override;
  void SetWide(int32_t key, std::u16string_view text) override;
  bool GetBool(int32_t key) const override;
  void SetBool(int32_t key, bool value) override;

  // The sub-container under the key; an empty TSepDataContainer is created there on first use.
  TDataContainer* GetChild(int32_t key) override;
  // Frees the previous sub-container under the key and stores child (nullptr leaves none).
  void SetChild(int32_t key, std::unique_ptr<TDataContainer> child) override;
  // The sub-container under the key, or nullptr; never creates one.
  const TDataContainer* FindChild(int32_t key) const;

  // The owned sorted list under the key, or nullptr (also when the key holds a pointer list).
  TCustomSortedList* GetList(int32_t key) const;
  // The owned pointer list under the key, or nullptr.
  TPointerList* GetPointerList(int32_t key) const;
  // Free the previous list under the key and store the new one (nullptr leaves none).
  void SetList(int32_t key, std::unique_ptr<TCustomSortedList> list);
  void SetList(int32_t key, std::unique_ptr<TPointerList> list);

  // The reference-counted object under the key, or nullptr. The container keeps its reference;
  // a caller that keeps the object beyond the container's next change takes its own.
  TRefObject* GetRef(int32_t key) const;
  template <typename T>
  T* GetRefAs(int32_t key) const {
    return dynamic_cast<T*>(GetRef(key));
  }
  // Takes a reference on object and stores it under the key, releasing the object held there
  // before (nullptr only releases). Clear and destruction release it too, Assign and Clone take
  // one more reference on the same object. The stream form leaves such objects out: they live in
  // this process only, so a container read back holds none.
  void SetRef(int32_t key, TRefObject* object);

  // False (and guid zeroed) unless the key holds exactly 16 bytes.
  bool ReadGuid(int32_t key, TGuid& guid) const;
  void SetGuid(int32_t key, const TGuid& guid);

  // The stored flag (boolean key 100): true when the record exists on the server.
  bool Stored() const { return GetBool(kStoredFlagKey); }
  void SetStored(bool value) { SetBool(kStoredFlagKey, value); }

  void Clear() override;
  // Deep copy: sorted lists by their own Duplicate, pointer lists as new lists of the same items,
  // sub-containers by Clone. A sorted list that cannot be copied raises Error
  // "(TSepDataContainer.Assign) Unexpected class type" and leaves this container as it was.
  void Assign(const TDataContainer* source) override;
  std::unique_ptr<TDataContainer> Clone() const override;
  // Entries as the base compares them, and the owned objects by content.
  bool SameValues(const TDataContainer* other) const override;

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override;
  // The owned objects, each under its stored key: sorted lists of integers (TSortedList) with
  // their values, pointer lists as empty lists (their items are borrowed pointers), and
  // sub-containers by their stream form, read back as TSepDataContainer or TDataContainer
  // (whichever the original derives from; a subclass's own fields are skipped). Another class of
  // sorted list cannot be written: SaveToStream raises Error before writing anything.
  void WriteOwnFields(TContainerWriter& out) const override;
  void ReadOwnFields(TContainerReader& in) override;

 private:
  struct RefRelease {
    void operator()(TRefObject* object) const { Release(object); }
  };
  struct Owned {
    std::unique_ptr<TRefObject, RefRelease> ref;
    std::unique_ptr<TCustomSortedList> sorted;
    std::unique_ptr<TPointerList> pointers;
    std::unique_ptr<TDataContainer> child;
  };

  void StoreOwned(int32_t stored_key, Owned owned);
  void CheckWritable() const;

  std::map<int32_t, Owned> owned_;
};

}  // namespace quillon
