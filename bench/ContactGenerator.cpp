/*
 * Produces made-up contacts from a seeded pseudo-random generator, for use in memory, in a contact
 * list or as a phonebook file. GenerateContact builds one contact by picking from the text tables,
 * and the three bulk functions at the end call it in a loop with a single Random seeded once. Each
 * draw advances that shared state, so the order and number of draws decide what later contacts
 * look like. Adding a table entry or moving a draw therefore changes the data an existing seed
 * gives. Text fields are cut to their capacities before a contact is returned.
 */
#include "ContactGenerator.h"

#include "store/ContactList.h"
#include "store/PhonebookFile.h"

#include <cstdio>
#include <stdexcept>

namespace karvel::bench {
namespace {

// All texts below are Windows-1252 bytes.
const char* const GivenNames[] = {
    "Anna",
    "Jos\xE9",
    "Fran\xE7ois",
    "Zo\xEB",
    "S\xF8ren",
    "Bj\xF6rn",
    "J\xFCrgen",
    "Ren\xE9"
    "e",
    "Chlo\xE9",
    "In\xEAs",
    "Jo\xE3o",
    "\xC5sa",
    "Ma\xEBl",
    "Ana\xEFs",
    "Nu\xF1o",
    "\xC9milie",
    "Ant\xF3nio",
    "Ingrid",
    "Michael",
    "Sarah",
    "Thomas",
    "Katharina",
    "Giuseppe",
    "Mar\xED"
    "a",
    "Luc\xED"
    "a",
    "Pablo",
    "Ol\xE1",
    "Sigr\xFAn",
    "\xD3lafur",
    "Hanne",
    "Peter",
    "Elisabeth",
    "Christopher",
    "Jennifer",
    "Wolfgang",
    "Andr\xE9",
    "Fran\xE7oise",
    "Marie-Th\xE9r\xE8se",
    "Jean-Fran\xE7ois",
    "Anne-Sophie",
    "Lars",
    "Mette",
    "\xC1lvaro",
    "Ignacio",
    "B\xE9la",
    "Dagmar",
    "Ludwig",
    "Ji\x9A\xED",
    "Tom\xE1\x9A",
    "Ren\xE9",
    "No\xEBl",
    "Ra\xFAl",
    "Guillermo",
};
// Some literals are split in two because a hex escape takes in every hex digit that follows. In
// "Garc\xED" "a" the letter a would otherwise become part of the escape. The compiler joins the
// two pieces, so a comma between them would turn one name into two entries.
const char* const Surnames[] = {
    "M\xFCller",
    "Garc\xED"
    "a",
    "N\xFA\xF1"
    "ez",
    "Lef\xE8vre",
    "\xD8stergaard",
    "\xC7"
    "elik",
    "Schr\xF6"
    "der",
    "Johansson",
    "Smith",
    "O'Brien",
    "Dupont",
    "Gon\xE7"
    "alves",
    "Br\xE6"
    "kke",
    "Fern\xE1ndez",
    "Ch\xE2telain",
    "Wei\xDF",
    "Sch\xE4"
    "fer",
    "H\xE5kansson",
    "Rossi",
    "Esposito",
    "Kowalski",
    "Nov\xE1k",
    "Dvo\x9E\xE1k",
    "\x8Akoda",
    "Lindstr\xF6m",
    "Van den Berg",
    "De la Cruz",
    "Mart\xEDnez L\xF3pez",
    "Williams",
    "Johnson",
    "Fitzgerald",
    "Papadopoulos",
    "Bernadotte",
    "Hoffmann",
    "Beaumont",
    "Jim\xE9nez",
    "Sj\xF6gren",
    "Gu\xF0mundsd\xF3ttir",
    "Kristj\xE1nsson",
    "Le Goff",
    "Leutheusser-Schnarrenberger",
    "Th\xFCringer",
    "Ca\xF1"
    "ellas",
    "B\xF6hm",
    "Sauvageot",
    "Ochoa",
    "\xC5kesson",
    "Moreau",
    "Thompson",
};
const char* const CompanyWords[] = {
    "Caf\xE9",
    "B\xE4"
    "ckerei",
    "Br\xFC"
    "der",
    "Soci\xE9t\xE9",
    "G\xE9n\xE9rale",
    "Nordic",
    "Atlantic",
    "Holz",
    "Stahlbau",
    "Consulting",
    "Logistics",
    "Fr\xFChst\xFC"
    "ck",
    "Confiserie",
    "Imprimerie",
    "Ferreter\xED"
    "a",
    "Optik",
    "Immobilien",
    "Software",
    "Reisen",
    "Bau",
    "Electr\xF3nica",
    "Transportes",
    "Caf\xE9-Bar",
    "Librairie",
    "Pharmacie",
};
const char* const CompanyForms[] = {
    "GmbH", "AG", "S.A.", "S.A.R.L.", "Ltd.", "Inc.", "& Co. KG", "B.V.", "A/S", "AB", "S.L.", "",
};
const char* const Streets[] = {
    "Hauptstra\xDF"
    "e",
    "Rue de la Libert\xE9",
    "Calle Mayor",
    "Main Street",
    "Bahnhofstra\xDF"
    "e",
    "Avenue des Champs-\xC9lys\xE9"
    "es",
    "Strandvejen",
    "Kungsg\xE5"
    "tan",
    "Via Garibaldi",
    "Rua Augusta",
    "Elm Street",
    "Schlo\xDF"
    "allee",
    "Boulevard Saint-Germain",
    "Plaza de Espa\xF1"
    "a",
    "\xD8sterbrogade",
    "K\xF6nigsallee",
    "Friedrich-Ebert-Stra\xDF"
    "e",
    "Chemin des Cr\xEAtes",
    "High Street",
    "Dorfstra\xDF"
    "e",
};
const char* const Cities[] = {
    "80331 M\xFCnchen",
    "75008 Paris",
    "28013 Madrid",
    "K\xF8"
    "benhavn \xD8",
    "111 22 Stockholm",
    "00184 Roma",
    "1100-053 Lisboa",
    "Springfield, IL 62704",
    "50667 K\xF6ln",
    "1010 Wien",
    "8001 Z\xFCrich",
    "Reykjav\xEDk",
    "31000 Toulouse",
    "20095 Hamburg",
    "New York, NY 10001",
    "Gen\xE8ve",
    "41001 Sevilla",
    "Malm\xF6",
    "Br\xFCssel",
    "Trondheim",
};
const char* const Domains[] = {
    "example.com", "mail.de", "post.fr", "correo.es", "web.dk", "example.org", "firma.at",
};
const char* const NoteWords[] = {
    "Call",
    "after",
    "lunch",
    "prefers",
    "e-mail",
    "birthday",
    "in",
    "March",
    "r\xE9union",
    "Jahresabschlu\xDF",
    "caf\xE9",
    "meeting",
    "every",
    "Tuesday",
    "ask",
    "for",
    "extension",
    "Gesch\xE4"
    "ft",
    "\xE0",
    "confirmer",
    "needs",
    "invoice",
    "copy",
    "ma\xF1"
    "ana",
    "Sekret\xE4r",
    "speaks",
    "fran\xE7"
    "ais",
    "only",
    "\x80",
    "200",
    "discount",
    "pay",
    "by",
    "cheque",
    "d\xE9j\xE0",
    "vu",
};

// N is deduced from the array, so a table can grow without a count to update. With the seven
// entries of Domains, Below gives an index from 0 to 6.
template <std::size_t N> const char* Pick(Random& r, const char* const (&list)[N])
{
    return list[r.Below(static_cast<std::uint32_t>(N))];
}

// Capacity counts bytes. The texts use one byte per character, so the cut cannot split a
// character, though it can end in the middle of a word.
void Cut(std::string& s, int capacity)
{
    if (s.size() > static_cast<std::size_t>(capacity))
        s.resize(static_cast<std::size_t>(capacity));
}

// The plain ASCII form of a name, for e-mail addresses.
std::string Ascii(const std::string& s)
{
    std::string out;
    // The bytes must be read as unsigned: where char is signed, accented letters would be negative
    // and miss the ranges below. Bytes that match no branch are dropped, spaces and apostrophes
    // among them, so "O'Brien" becomes "obrien" and "Wei\xDF" becomes "weiss".
    for (unsigned char c : s) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || c == '-')
            out += static_cast<char>(c);
        else if (c >= 0xE0 && c <= 0xE5)
            out += 'a';
        else if (c >= 0xE8 && c <= 0xEB)
            out += 'e';
        else if (c >= 0xF2 && c <= 0xF6)
            out += 'o';
        else if (c >= 0xF9 && c <= 0xFC)
            out += 'u';
        else if (c == 0xF1)
            out += 'n';
        else if (c == 0xE7)
            out += 'c';
        else if (c == 0xDF)
            out += "ss";
    }
    return out;
}

// Built digit by digit as text, so leading zeros survive.
std::string Digits(Random& r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + r.Below(10));
    return s;
}

std::string PhoneNumber(Random& r)
{
    static const char* const prefixes[] = {"+49 89 ",   "+33 1 ", "+34 91 ", "+45 ",    "+46 8 ",
                                           "+1 (555) ", "0171 ",  "+43 1 ",  "+41 44 ", ""};
    std::string s = Pick(r, prefixes);
    // Three to eight digits, since Below(6) gives 0 to 5. The optional parts after the dash and
    // the x have two to four digits each.
    s += Digits(r, 3 + static_cast<int>(r.Below(6)));
    if (r.Chance(30))
        s += "-" + Digits(r, 2 + static_cast<int>(r.Below(3)));
    if (r.Chance(8))
        s += " x" + Digits(r, 2 + static_cast<int>(r.Below(3)));
    Cut(s, PhoneCapacity);
    return s;
}

} // namespace

// The added constant keeps seed 0 from starting at state 0. The first output is thrown away so
// that the state has gone through one more step before use.
Random::Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL)
{
    Next();
}

// A PCG generator: the state moves on by a 64-bit multiply and add that wraps by design, while the
// result is mixed from the old state. The top five bits of the old state choose how far the mixed
// value is rotated.
std::uint32_t Random::Next()
{
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    // The mask keeps the left shift below 32. For rot 0 both shifts are 0 and the value stays
    // unchanged, where a plain 32 - rot would shift by 32, which is undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

// Scales a 32-bit draw to 0 up to bound - 1 by taking the high half of a 64-bit product. For bound
// 10, a draw of 0x80000000 gives 5 and the largest draw gives 9. A bound of 0 gives 0.
std::uint32_t Random::Below(std::uint32_t bound)
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Next()) * bound) >> 32);
}

// Fields are filled in a fixed order because later ones reuse earlier ones: surname feeds the
// company, e-mail and address, and the company feeds the e-mail domain.
Contact GenerateContact(Random& r)
{
    Contact c;
    // Surname first, as the mail templates expect; some have two given names
    // or a double surname, a few are only a company or a service.
    std::string surname = Pick(r, Surnames);
    if (r.Chance(10))
        surname += std::string("-") + Pick(r, Surnames);
    std::string given = Pick(r, GivenNames);
    if (r.Chance(15))
        given += std::string(" ") + Pick(r, GivenNames);
    // The surname and given name drawn above still serve the other fields when the contact is
    // named after a company.
    if (r.Chance(3)) {
        c.Name = std::string(Pick(r, CompanyWords)) + " " + Pick(r, Cities);
    } else {
        c.Name = surname + " " + given;
        if (r.Chance(5))
            c.Name = "Dr. " + c.Name;
    }
    Cut(c.Name, NameCapacity);

    // Category: the six default ones most, others sometimes.
    c.Category = r.Chance(70) ? 8 + static_cast<int>(r.Below(6)) : static_cast<int>(r.Below(15));

    if (r.Chance(70)) {
        c.Company = r.Chance(40) ? surname : std::string(Pick(r, CompanyWords));
        if (r.Chance(50))
            c.Company += std::string(" ") + Pick(r, CompanyWords);
        if (r.Chance(20))
            c.Company += std::string(" & ") + Pick(r, Surnames);
        std::string form = Pick(r, CompanyForms);
        // Skipping an empty form avoids a trailing space.
        if (!form.empty())
            c.Company += " " + form;
        Cut(c.Company, CompanyCapacity);
    }

    if (r.Chance(95))
        c.Phone = PhoneNumber(r);
    if (r.Chance(40))
        c.Fax = PhoneNumber(r);

    if (r.Chance(80)) {
        // Only the first given name is used. Without a space, find returns npos and substr takes
        // the whole name.
        std::string local = Ascii(given.substr(0, given.find(' ')));
        if (r.Chance(70))
            local += "." + Ascii(surname);
        // The company test comes first, so a domain is made from the company only when there is
        // one. "Holz Bau GmbH" gives "holz.com".
        std::string domain = c.Company.empty() || r.Chance(40)
                                 ? std::string(Pick(r, Domains))
                                 : Ascii(c.Company.substr(0, c.Company.find(' '))) + ".com";
        c.EMail = local + "@" + domain;
        Cut(c.EMail, EMailCapacity);
    }

    if (r.Chance(85)) {
        if (r.Chance(10))
            c.Address = "c/o " + surname + ", ";
        // Appended, not assigned, so that a "c/o" part set just before is kept.
        c.Address += Pick(r, Streets);
        c.Address += " " + std::to_string(1 + r.Below(250));
        if (r.Chance(15))
            c.Address += ", Apt. " + std::to_string(1 + r.Below(40));
        c.Address += std::string(", ") + Pick(r, Cities);
        Cut(c.Address, AddressCapacity);
    }

    if (r.Chance(45)) {
        // A note of a few words, now and then a long one up to the capacity.
        int words =
            r.Chance(15) ? 12 + static_cast<int>(r.Below(20)) : 1 + static_cast<int>(r.Below(8));
        // Long notes have 12 to 31 words, short ones 1 to 8.
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                c.Notes += ' ';
            c.Notes += Pick(r, NoteWords);
        }
        Cut(c.Notes, NotesCapacity);
    }
    return c;
}

std::vector<Contact> GenerateContacts(int count, std::uint32_t seed)
{
    Random r(seed);
    std::vector<Contact> out;
    // A negative count turns into a huge size here, and reserve throws std::length_error.
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(GenerateContact(r));
    return out;
}

void FillContactList(ContactList& list, int count, std::uint32_t seed)
{
    Random r(seed);
    // Must stay a named local: it lives until the function returns and so spans the Reserve call
    // and the whole loop.
    ContactListUpdate bulk(list);
    // The argument is a total, so entries already in the list are counted in.
    list.Reserve(list.Count() + count);
    for (int i = 0; i < count; ++i)
        list.Add(GenerateContact(r));
}

// Replaces an existing file and returns the number of bytes written. Failures throw
// std::runtime_error, and a partly written file stays on disk.
long long WritePhonebookFile(const std::string& path, int count, std::uint32_t seed)
{
    // Binary mode matters: in text mode on Windows a byte 0x0A inside a record would grow to two
    // bytes and shift the records after it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    Random r(seed);
    unsigned char record[RecordSize];
    for (int i = 0; i < count; ++i) {
        EncodeRecord(GenerateContact(r), record);
        if (std::fwrite(record, RecordSize, 1, f) != 1) {
            std::fclose(f);
            throw std::runtime_error("cannot write " + path);
        }
    }
    // Buffered data may reach the disk only now, so a full disk can show up first in this result.
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
    // The count is widened before multiplying, so a large file's size does not overflow int.
    return static_cast<long long>(count) * RecordSize;
}

} // namespace karvel::bench
