// Tests of the "_Z" name demangler: the documented forms, names made by g++
// (tests/fixtures and a small C++ file), and malformed or hostile names.
#include "binfile/Demangler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace {

std::string Demangled(const std::string &name)
{
    String out;
    DemangleName(String(name.c_str()), out);
    return out.Text();
}

struct Case {
    const char *mangled;
    const char *expected;
};

TEST(DemanglerTest, DocumentedForms)
{
    const Case cases[] = {
        {"_Z3foov", "foo(void )"},
        {"_Z3fooPKci", "foo(const char * , int )"},
        {"_ZN3Foo3barEv", "Foo::bar(void )"},
        {"_ZN3FooC1Ev", "Foo::Foo(void )"},
        {"_ZN3FooD2Ev", "Foo::~Foo(void )"},
        {"_ZN3FooplEi", "Foo::operator+ (int )"},
        {"_Z3fooIiEvv", "foo<int >(void , void )"},
        {"_ZN3foo", "foo?...?"},
        {"_Z3fooIi", "foo<int ?...?"},
        {"_ZC5foo", "_ZC5foo"},
        {"_ZN3FooC4Ev", "_ZN3FooC4Ev"},
        {"_ZN3FooCv", "_ZN3FooCv"},
        {"main", "main"},
        {"", ""},
        {"_", "_"},
        {"_Znwm", "::operator new(unsigned long )"},
        {"_Znaj", "::operator new[](unsigned int )"},
        {"_ZdlPv", "::operator delete(void * )"},
        {"_ZdaPv", "::operator delete[](void * )"},
        {"_Z3fooA10_i", "foo(int [10])"},
        {"_Z3fooYc", "foo(extern \"C\" , char )"},
        {"_Z3fooSs", "foo(std::basic_string<char, std::char_traits<char>, std::allocator<char>> )"},
        {"_Z3fooRSo", "foo(std::basic_ostream<char, std::char_traits<char>> & )"},
        {"_Z3fooSt4list", "foo(std::list)"},
        {"_Z3foogno", "foo(__float128, __int128, unsigned __int128)"},
        {"_Z3fooSq", "_Z3fooSq"},   // "S" with neither abbreviation, "_" nor digit
        {"_Z3fook", "foo, k"},      // not a type letter: written as it stands
        {"_Z3foop", "_Z3foop"},     // a type letter that is no type code
        {"_ZN3Foo3barE", "Foo::bar"},
        {"_ZN1AixEi", "A::operator[] (int )"},
        {"_ZN1AcvEv", "A::operator(cast) (void )"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, Demangled(c.mangled)) << c.mangled;
}

// Names g++ 12 and clang 14 made (tests/fixtures/elf and
// tests/fixtures/demangler/names*.cpp, listed by its regenerate.sh); the
// expected texts are this demangler's own layout, including its documented
// limits: qualifiers before a class name are not attached to it ("K" of a
// const member function lands on the first parameter) and substitution
// references print their number.
TEST(DemanglerTest, CompilerNames)
{
    const Case cases[] = {
        {"_ZN3zav6mangleEi", "zav::mangle(int )"},
        {"_Z2f1htmbw", "f1(unsigned char , unsigned short , unsigned long , bool , wchar_t )"},
        {"_Z2f2PKiRiPA4_i", "f2(const int * , int & , int * [4])"},
        {"_Z2f3NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
         "f3(std::__cxx11::basic_string<char , std::char_traits<char >, std::allocator <char >>)"},
        {"_Z2f4z", "f4(... )"},
        {"_Z4tmaxIiET_S0_S0_", "tmax<int >, T, _(0, 0)"},
        {"_ZN2ns3Foo1sEdfx", "ns::Foo::s(double , float , long long )"},
        {"_ZN2ns3FooC1Ev", "ns::Foo::Foo(void )"},
        {"_ZN2ns3FooC2Ev", "ns::Foo::Foo(void )"},
        {"_ZN2ns3FooD1Ev", "ns::Foo::~Foo(void )"},
        {"_ZN2ns3FooaSERKS0_", "ns::Foo::operator= (const 0& )"},
        {"_ZNK2ns3Foo3barEiPc", "ns::Foo::bar(const int , char * )"},
        {"_ZNK2ns3FooeqERKS0_", "ns::Foo::operator== (const 0& )"},
        {"_ZNSt6vectorIiSaIiEEC2Ev", "std::vector<int , std::allocator <int >>::vector(void )"},
        {"_ZN2ns3FooIiEC2Ev", "ns::Foo<int >::Foo(void )"},
        {"_ZN9__gnu_cxx17__normal_iteratorIPiSt6vectorIiSaIiEEEC2ERKS1_",
         "__gnu_cxx::__normal_iterator<int * , std::vector<int , std::allocator <int >>>::"
         "__normal_iterator(const 1& )"},
        {"_ZN9__gnu_cxx17__normal_iteratorIPiSt6vectorIiSaIiEEEC5ERKS1_",
         "_ZN9__gnu_cxx17__normal_iteratorIPiSt6vectorIiSaIiEEEC5ERKS1_"},
        {"_ZNSaIiEC1ERKS_", "std::allocator <int >::(const & )"},
        // 32-bit ARM.
        {"_Z1gaeys", "g(signed char , long double , unsigned long long , short )"},
        {"_Z4makei", "make(int )"},
        {"_ZN5PointixEi", "Point::operator[] (int )"},
        {"_ZNK5PointplERKS_", "Point::operator+ (const & )"},
        {"_ZdlPv", "::operator delete(void * )"},
        {"_Znaj", "::operator new[](unsigned int )"},
        {"_Znwj", "::operator new(unsigned int )"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, Demangled(c.mangled)) << c.mangled;
}

// Every name of the listed objects (templates of the standard library
// included) either demangles to a text of its own or comes back unchanged.
TEST(DemanglerTest, AllNamesOfCompiledObjects)
{
    int names = 0, demangled = 0;
    for (const char *list : {"names.txt", "names32.txt"}) {
        std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/demangler/" + list);
        ASSERT_TRUE(in.good()) << list;
        std::string name;
        while (std::getline(in, name)) {
            ++names;
            std::string out = Demangled(name);
            ASSERT_FALSE(out.empty()) << name;
            if (out != name)
                ++demangled;
        }
    }
    EXPECT_GT(names, 300);
    EXPECT_GT(demangled, names / 2);
}

TEST(DemanglerTest, EachCallStartsAfresh)
{
    EXPECT_EQ("_ZC5foo", Demangled("_ZC5foo"));
    EXPECT_EQ("bar(void )", Demangled("_Z3barv"));
    EXPECT_EQ("foo?...?", Demangled("_ZN3foo"));
    EXPECT_EQ("bar(void )", Demangled("_Z3barv"));

    // The output may be the input itself.
    String name("_ZN3FooC1Ev");
    DemangleName(name, name);
    EXPECT_EQ(name, "Foo::Foo(void )");
    String plain("main");
    DemangleName(plain, plain);
    EXPECT_EQ(plain, "main");
    String none;
    DemangleName(none, plain);
    EXPECT_EQ(plain, "");
}

TEST(DemanglerTest, HostileNamesEndPromptly)
{
    // Lengths far beyond the text: the component ends with the text.
    EXPECT_EQ("foo", Demangled("_Z99999999999999999999999999foo"));
    EXPECT_EQ("x(std::ab)", Demangled("_Z1xSt99999999999999999999ab"));
    EXPECT_EQ("x", Demangled("_Z1xA99999999999999999999999"));

    // Deep nesting and templates: too many open frames give the name back.
    std::string deep = "_Z" + std::string(100000, 'N') + "3foo";
    EXPECT_EQ(deep, Demangled(deep));
    std::string templates = "_Z3foo" + std::string(100000, 'I');
    EXPECT_EQ(templates, Demangled(templates));
    // Moderate nesting is still read.
    EXPECT_EQ("a<<<<int >>>>(void )", Demangled("_Z1aIIIIiEEEEv"));

    // Constructor codes repeat a long class name: the output is bounded and
    // such a name comes back unchanged.
    std::string repeat = "_ZN" + std::to_string(4000) + std::string(4000, 'x');
    for (int i = 0; i < 20000; ++i)
        repeat += "C1";
    EXPECT_EQ(repeat, Demangled(repeat));

    // Random names: never a crash, and either the input or a bounded text.
    std::mt19937 random(12345);
    const char alphabet[] = "_0123456789ACDEIKNPRSYabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 20000; ++i) {
        std::string name = "_Z";
        int length = static_cast<int>(random() % 40);
        for (int j = 0; j < length; ++j)
            name += alphabet[random() % (sizeof alphabet - 1)];
        std::string out = Demangled(name);
        EXPECT_LE(out.size(), 1u << 16) << name;
    }
}

} // namespace
