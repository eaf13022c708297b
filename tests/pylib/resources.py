"""A PE image's resources as pefile reads them."""

import pefile


def _key(entry):
    """A directory entry's name: text for named entries, the number otherwise."""
    return str(entry.name) if entry.name is not None else entry.id


def resources(pe):
    """(type, name, language) -> bytes for every resource of a pefile.PE."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                key = (_key(kind), _key(name), language.id)
                assert key not in found, f"resource {key} appears twice"
                found[key] = pe.get_data(data.OffsetToData, data.Size)
    return found


def of_file(path):
    """resources() of the image in path."""
    return resources(pefile.PE(path))


def by_type_and_name(found):
    """(type, name) -> bytes, for resources that each come in one language."""
    result = {}
    for (kind, name, _), data in found.items():
        assert (kind, name) not in result, f"resource {kind} {name} in more than one language"
        result[(kind, name)] = data
    return result


def copy_with_renamed_type(exe, type_name, new_name, destination):
    """Copies exe with one named resource type renamed, so that lookups by
    the old name find nothing.

    The new name must be as long as the old one and keep the type
    directory's names in sorted order, as Windows' own lookup, a binary
    search, expects.
    """
    pe = pefile.PE(exe)
    names = [str(entry.name) for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries if entry.name]
    if len(new_name) != len(type_name):
        raise ValueError(f"{new_name} is not as long as {type_name}")
    renamed = [new_name if name == type_name else name for name in names]
    if renamed != sorted(renamed, key=str.upper):
        raise ValueError(f"{type_name} -> {new_name} breaks the order of {names}")
    entry = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if str(e.name) == type_name)
    offset = pe.get_offset_from_rva(entry.name.rva_ptr + 2)  # past the length word
    image = bytearray(pe.__data__)
    old, new = type_name.encode("utf-16-le"), new_name.encode("utf-16-le")
    assert image[offset:offset + len(old)] == old
    image[offset:offset + len(new)] = new
    with open(destination, "wb") as f:
        f.write(with_checksum(image))


def with_checksum(image):
    """The image (bytes) with its header's CheckSum made the one its bytes
    sum to, as pefile computes it: a copy changed on purpose, not a
    damaged one."""
    pe = pefile.PE(data=bytes(image), fast_load=True)
    pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
    return pe.write()
