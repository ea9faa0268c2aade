#include "hex/AvrElf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "hex/HexSaver.h"
#include "hex/InputFile.h"

namespace
{
constexpr uint32_t BLANK = 0xFF;
// The longest memory any listed chip has (flash of the largest parts).
constexpr uint64_t MAX_FLASH = 0x40000;
constexpr uint64_t MAX_EEPROM = 0x10000;
constexpr uint64_t MAX_FUSES = 3;
constexpr uint64_t MAX_SIGNATURE = 3;

struct ElfCloser
{
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

bool LibraryReady()
{
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    return ready;
}

// One memory of the chip as the load addresses divide them.
struct Region
{
    uint32_t base;
    uint64_t limit; // bytes the memory may hold at most
    std::vector<uint8_t>* bytes;
};

wxString Hex(uint64_t value) { return wxString::Format("0x%llX", static_cast<unsigned long long>(value)); }

// A loadable piece of the file: where its bytes are and where they go.
struct Segment
{
    uint64_t offset;
    uint64_t size;
    uint64_t address;
};
}

bool ReadAvrElf(const wxString& path, AvrElfImage& image, wxString& reason)
{
    if (!LibraryReady())
    {
        reason = _("The ELF library cannot be used");
        return false;
    }
    // Read whole, but bounded and only from a regular file: the library
    // would read a file of any size into memory, and wait on a pipe.
    BoundedRead file = ReadBoundedFile(path, kMaxMemoryFileBytes);
    if (file.status != BoundedReadStatus::Read)
    {
        reason = InputFileProblem(file);
        return false;
    }
    ElfHandle elf(elf_memory(file.bytes.data(), file.bytes.size()));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
    {
        reason = _("This is not an ELF file");
        return false;
    }
    size_t fileSize = 0;
    const char* raw = elf_rawfile(elf.get(), &fileSize);
    if (!raw)
    {
        reason = _("The ELF file cannot be read");
        return false;
    }
    if (gelf_getclass(elf.get()) != ELFCLASS32 || static_cast<unsigned char>(raw[EI_DATA]) != ELFDATA2LSB)
    {
        reason = _("This ELF file is not a 32-bit little-endian file as avr-gcc makes them");
        return false;
    }
    GElf_Ehdr header;
    if (!gelf_getehdr(elf.get(), &header))
    {
        reason = _("The ELF file's header is cut short");
        return false;
    }
    if (header.e_machine != EM_AVR)
    {
        reason = wxString::Format(_("This ELF file is for another processor (machine %u), not for an AVR"),
                                  static_cast<unsigned>(header.e_machine));
        return false;
    }

    // Sections whose sizes lie would make the tools that read the file
    // after us disagree with what we wrote.
    size_t sectionCount = 0;
    if (elf_getshdrnum(elf.get(), &sectionCount) != 0 ||
        (header.e_shnum && (header.e_shoff > fileSize ||
                            uint64_t(header.e_shnum) * header.e_shentsize > fileSize - header.e_shoff)))
    {
        reason = _("The ELF file's section table reaches past the end of the file");
        return false;
    }
    for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section; section = elf_nextscn(elf.get(), section))
    {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh))
        {
            reason = _("The ELF file's section table reaches past the end of the file");
            return false;
        }
        if (sh.sh_type != SHT_NOBITS && sh.sh_type != SHT_NULL &&
            (sh.sh_offset > fileSize || sh.sh_size > fileSize - sh.sh_offset))
        {
            reason = wxString::Format(_("ELF section %u says it holds %llu bytes at offset %s, past the end of the file"),
                                      static_cast<unsigned>(elf_ndxscn(section)),
                                      static_cast<unsigned long long>(sh.sh_size), Hex(sh.sh_offset));
            return false;
        }
    }

    size_t programCount = 0;
    if (elf_getphdrnum(elf.get(), &programCount) != 0 ||
        (programCount && (header.e_phoff > fileSize ||
                          uint64_t(programCount) * header.e_phentsize > fileSize - header.e_phoff)))
    {
        reason = _("The ELF file's segment table reaches past the end of the file");
        return false;
    }
    std::vector<Segment> segments;
    for (size_t i = 0; i < programCount; ++i)
    {
        GElf_Phdr ph;
        if (!gelf_getphdr(elf.get(), static_cast<int>(i), &ph))
        {
            reason = _("The ELF file's segment table reaches past the end of the file");
            return false;
        }
        if (ph.p_type != PT_LOAD || ph.p_filesz == 0)
            continue;
        if (ph.p_offset > fileSize || ph.p_filesz > fileSize - ph.p_offset)
        {
            reason = wxString::Format(_("ELF segment %u says it holds %llu bytes at offset %s, past the end of the file"),
                                      static_cast<unsigned>(i), static_cast<unsigned long long>(ph.p_filesz),
                                      Hex(ph.p_offset));
            return false;
        }
        segments.push_back({ph.p_offset, ph.p_filesz, ph.p_paddr});
    }
    if (segments.empty())
    {
        reason = _("This ELF file has no data to load");
        return false;
    }

    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.address < b.address; });
    for (size_t i = 1; i < segments.size(); ++i)
    {
        const Segment& before = segments[i - 1];
        if (before.address + before.size > segments[i].address)
        {
            reason = wxString::Format(_("ELF segments overlap at address %s"), Hex(segments[i].address));
            return false;
        }
    }

    AvrElfImage read;
    std::vector<uint8_t> lock;
    const Region regions[] = {
        {0, MAX_FLASH, &read.flash},
        {ELF_EEPROM_BASE, MAX_EEPROM, &read.eeprom},
        {ELF_FUSE_BASE, MAX_FUSES, &read.fuses},
        {ELF_LOCK_BASE, 1, &lock},
        {ELF_SIGNATURE_BASE, MAX_SIGNATURE, &read.signature},
    };
    for (const Segment& s : segments)
    {
        const Region* region = nullptr;
        if (s.address < ELF_RAM_BASE)
            region = &regions[0];
        else if (s.address >= ELF_EEPROM_BASE && s.address < ELF_SIGNATURE_BASE + 0x10000)
            region = &regions[(s.address - ELF_EEPROM_BASE) / 0x10000 + 1];
        if (!region)
        {
            reason = wxString::Format(_("An ELF segment loads at %s, which is in no memory of an AVR chip"),
                                      Hex(s.address));
            return false;
        }
        const uint64_t start = s.address - region->base;
        if (start + s.size > region->limit)
        {
            reason = wxString::Format(_("An ELF segment at %s of %llu bytes reaches past the end of its memory"),
                                      Hex(s.address), static_cast<unsigned long long>(s.size));
            return false;
        }
        std::vector<uint8_t>& bytes = *region->bytes;
        if (bytes.size() < start + s.size)
            bytes.resize(start + s.size, BLANK);
        std::memcpy(bytes.data() + start, raw + s.offset, s.size);
    }
    if (!lock.empty())
        read.lock = lock[0];
    image = std::move(read);
    return true;
}

uint32_t ElfSignature(const AvrElfImage& image)
{
    const std::vector<uint8_t>& s = image.signature;
    return s.size() == 3 ? uint32_t(s[2]) | uint32_t(s[1]) << 8 | uint32_t(s[0]) << 16 : 0;
}

bool CheckElfFitsChip(const AvrElfImage& image, const CAVRChip& chip, wxString& reason)
{
    if (!image.signature.empty() && ElfSignature(image) != chip.m_nSignature)
    {
        const std::vector<uint8_t>& s = image.signature;
        wxString bytes;
        for (auto it = s.rbegin(); it != s.rend(); ++it)
            bytes += wxString::Format(bytes.empty() ? "%02X" : " %02X", *it);
        reason = wxString::Format(_("This ELF file was built for the signature %s, not for the selected %s"), bytes,
                                  chip.m_strName);
        return false;
    }
    if (image.flash.size() > chip.m_nFlashSize)
    {
        reason = wxString::Format(_("The ELF file's flash data (%zu bytes) does not fit the %u bytes of the %s"),
                                  image.flash.size(), chip.m_nFlashSize, chip.m_strName);
        return false;
    }
    if (image.eeprom.size() > chip.m_nEEPROMSize)
    {
        reason = wxString::Format(_("The ELF file's EEPROM data (%zu bytes) does not fit the %u bytes of the %s"),
                                  image.eeprom.size(), chip.m_nEEPROMSize, chip.m_strName);
        return false;
    }
    const bool hasFuse[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse};
    for (size_t i = 0; i < image.fuses.size(); ++i)
    {
        if (!hasFuse[i])
        {
            reason = wxString::Format(_("The ELF file has %zu fuse bytes, more than the %s has"), image.fuses.size(),
                                      chip.m_strName);
            return false;
        }
    }
    if (image.lock && !chip.m_bLockByte)
    {
        reason = wxString::Format(_("The ELF file has a lock byte, which the %s has not"), chip.m_strName);
        return false;
    }
    return true;
}

namespace
{
// One section of a written file.
struct OutputSection
{
    const char* name;
    uint32_t address;
    const std::vector<uint8_t>* bytes;
    uint64_t flags;
};

bool Fail(wxString* reason, const wxString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Builds the file with the library in a file of its own and returns its
// bytes, so that the save itself goes through the program's one save.
bool BuildElf(const std::vector<OutputSection>& sections, std::string& contents, wxString* reason)
{
    std::unique_ptr<FILE, int (*)(FILE*)> temp(std::tmpfile(), &std::fclose);
    if (!temp)
        return Fail(reason, wxString(std::strerror(errno)));
    const int fd = fileno(temp.get());
    {
        ElfHandle elf(elf_begin(fd, ELF_C_WRITE, nullptr));
        if (!elf)
            return Fail(reason, wxString(elf_errmsg(-1)));
        Elf32_Ehdr* header = elf32_newehdr(elf.get());
        if (!header)
            return Fail(reason, wxString(elf_errmsg(-1)));
        header->e_ident[EI_DATA] = ELFDATA2LSB;
        header->e_type = ET_EXEC;
        header->e_machine = EM_AVR;
        header->e_version = EV_CURRENT;

        // The section names: "\0.text\0.eeprom\0..." with .shstrtab last.
        std::string names(1, '\0');
        std::vector<size_t> nameOffsets;
        for (const OutputSection& s : sections)
        {
            nameOffsets.push_back(names.size());
            names += s.name;
            names += '\0';
        }
        const size_t shstrtabName = names.size();
        names += ".shstrtab";
        names += '\0';

        Elf32_Phdr* programs = elf32_newphdr(elf.get(), sections.size());
        if (!programs && !sections.empty())
            return Fail(reason, wxString(elf_errmsg(-1)));
        std::vector<Elf_Scn*> made;
        for (size_t i = 0; i < sections.size(); ++i)
        {
            Elf_Scn* scn = elf_newscn(elf.get());
            Elf_Data* data = scn ? elf_newdata(scn) : nullptr;
            Elf32_Shdr* sh = scn ? elf32_getshdr(scn) : nullptr;
            if (!data || !sh)
                return Fail(reason, wxString(elf_errmsg(-1)));
            data->d_buf = const_cast<uint8_t*>(sections[i].bytes->data());
            data->d_size = sections[i].bytes->size();
            data->d_type = ELF_T_BYTE;
            data->d_align = 1;
            sh->sh_name = static_cast<Elf32_Word>(nameOffsets[i]);
            sh->sh_type = SHT_PROGBITS;
            sh->sh_flags = static_cast<Elf32_Word>(sections[i].flags);
            sh->sh_addr = sections[i].address;
            sh->sh_addralign = 1;
            made.push_back(scn);
        }
        Elf_Scn* strings = elf_newscn(elf.get());
        Elf_Data* stringData = strings ? elf_newdata(strings) : nullptr;
        Elf32_Shdr* stringHeader = strings ? elf32_getshdr(strings) : nullptr;
        if (!stringData || !stringHeader)
            return Fail(reason, wxString(elf_errmsg(-1)));
        stringData->d_buf = names.data();
        stringData->d_size = names.size();
        stringData->d_type = ELF_T_BYTE;
        stringData->d_align = 1;
        stringHeader->sh_name = static_cast<Elf32_Word>(shstrtabName);
        stringHeader->sh_type = SHT_STRTAB;
        stringHeader->sh_addralign = 1;
        header->e_shstrndx = static_cast<Elf32_Half>(elf_ndxscn(strings));

        // Lay the sections out first, then point each segment at its section.
        if (elf_update(elf.get(), ELF_C_NULL) < 0)
            return Fail(reason, wxString(elf_errmsg(-1)));
        for (size_t i = 0; i < sections.size(); ++i)
        {
            const Elf32_Shdr* sh = elf32_getshdr(made[i]);
            Elf32_Phdr& ph = programs[i];
            ph.p_type = PT_LOAD;
            ph.p_offset = sh->sh_offset;
            ph.p_vaddr = ph.p_paddr = sections[i].address;
            ph.p_filesz = ph.p_memsz = sh->sh_size;
            ph.p_flags = PF_R | ((sections[i].flags & SHF_EXECINSTR) ? PF_X : 0) | ((sections[i].flags & SHF_WRITE) ? PF_W : 0);
            ph.p_align = 1;
        }
        elf_flagphdr(elf.get(), ELF_C_SET, ELF_F_DIRTY);
        if (elf_update(elf.get(), ELF_C_WRITE) < 0)
            return Fail(reason, wxString(elf_errmsg(-1)));
    }
    if (std::fflush(temp.get()) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        return Fail(reason, wxString(std::strerror(errno)));
    contents.clear();
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
    {
        if (n < 0)
            return Fail(reason, wxString(std::strerror(errno)));
        contents.append(buffer, static_cast<size_t>(n));
    }
    return true;
}
}

bool SaveAvrElf(const wxString& path, const AvrElfImage& image, wxString* reason)
{
    if (!LibraryReady())
        return Fail(reason, _("The ELF library cannot be used"));
    // Blank flash past the program is left out, as avr-gcc's files have it.
    std::vector<uint8_t> flash = image.flash;
    while (!flash.empty() && flash.back() == BLANK)
        flash.pop_back();
    if (flash.size() % 2)
        flash.push_back(BLANK);
    std::vector<uint8_t> lock;
    if (image.lock)
        lock.push_back(*image.lock);

    std::vector<OutputSection> sections;
    const OutputSection all[] = {
        {".text", 0, &flash, SHF_ALLOC | SHF_EXECINSTR},
        {".eeprom", ELF_EEPROM_BASE, &image.eeprom, SHF_ALLOC | SHF_WRITE},
        {".fuse", ELF_FUSE_BASE, &image.fuses, SHF_ALLOC | SHF_WRITE},
        {".lock", ELF_LOCK_BASE, &lock, SHF_ALLOC | SHF_WRITE},
        {".signature", ELF_SIGNATURE_BASE, &image.signature, SHF_ALLOC},
    };
    for (const OutputSection& s : all)
        if (!s.bytes->empty())
            sections.push_back(s);

    std::string contents;
    if (!BuildElf(sections, contents, reason))
        return false;
    return SaveFileContents(path, contents, reason);
}
