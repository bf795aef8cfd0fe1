/*
 * Checks run-time class records: what they hold, how kind tests walk from a class to its bases,
 * and how objects are created from a class name or from an archive. A small family of shapes
 * declares itself at different levels, from no record at all to serializable, so that the tests
 * can tell the levels apart.
 */
#include "platform/mfc/archive.h"
#include "platform/mfc/object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CShape : public CObject
{
    // Gives a record for kind tests but no create function, so CreateObject returns null for this
    // class.
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape
{
    DECLARE_DYNCREATE(CCircle)

public:
    // The creation test looks for this value to see that the constructor really ran.
    int radius = 3;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CSquare : public CShape
{
    DECLARE_SERIAL(CSquare)
};
// The flag and the number 4 share one schema field, and the record is expected to keep both.
IMPLEMENT_SERIAL(CSquare, CShape, VERSIONABLE_SCHEMA | 4)

// Derives without a class record of its own: it is a CShape as far as run-time classes go.
class CAnonymousShape : public CShape
{
};

}  // namespace

TEST(RuntimeClass, RecordsDescribeTheClassAndItsBase)
{
    const CRuntimeClass* c = RUNTIME_CLASS(CCircle);
    EXPECT_STREQ(c->m_lpszClassName, "CCircle");
    EXPECT_EQ(c->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
    EXPECT_EQ(c->m_wSchema, NO_SCHEMA);
    EXPECT_EQ(c->m_pBaseClass, RUNTIME_CLASS(CShape));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CSquare)->m_wSchema, VERSIONABLE_SCHEMA | 4);
    EXPECT_TRUE(RUNTIME_CLASS(CSquare)->IsSerializable());
    EXPECT_FALSE(RUNTIME_CLASS(CCircle)->IsSerializable());
    EXPECT_EQ(CCircle::GetThisClass(), RUNTIME_CLASS(CCircle));
}

TEST(RuntimeClass, KindTestsFollowTheChain)
{
    CCircle circle;
    CSquare square;
    // Reports the record of CShape, its nearest base that has one.
    CAnonymousShape anon;
    const CObject* objects[] = {&circle, &square, &anon};
    // object is an index into the array above. The last row expects a null class to match nothing.
    struct Case {
        int object;
        const CRuntimeClass* cls;
        bool kind;
    } cases[] = {
        {0, RUNTIME_CLASS(CCircle), true}, {0, RUNTIME_CLASS(CShape), true}, {0, RUNTIME_CLASS(CObject), true},
        {0, RUNTIME_CLASS(CSquare), false}, {1, RUNTIME_CLASS(CCircle), false}, {1, RUNTIME_CLASS(CShape), true},
        {2, RUNTIME_CLASS(CShape), true},   {2, RUNTIME_CLASS(CCircle), false}, {0, nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(objects[c.object]->IsKindOf(c.cls) != 0, c.kind);
    EXPECT_EQ(anon.GetRuntimeClass(), RUNTIME_CLASS(CShape));
    EXPECT_FALSE(circle.IsSerializable());
    EXPECT_TRUE(square.IsSerializable());

    CObject* asObject = &circle;
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, asObject), &circle);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CSquare, asObject), nullptr);
    // A null object gives null instead of being dereferenced.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, static_cast<CObject*>(nullptr)), nullptr);
}

TEST(RuntimeClass, CreationByName)
{
    // The new object belongs to the caller, hence the unique_ptr.
    std::unique_ptr<CObject> byAscii(CRuntimeClass::CreateObject("CCircle"));
    ASSERT_NE(byAscii, nullptr);
    EXPECT_EQ(byAscii->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(static_cast<CCircle*>(byAscii.get())->radius, 3);

    std::unique_ptr<CObject> byWide(CRuntimeClass::CreateObject(u"CSquare"));
    ASSERT_NE(byWide, nullptr);
    EXPECT_TRUE(byWide->IsKindOf(RUNTIME_CLASS(CSquare)));

    EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
    EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);  // no create function
    EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr);     // names are exact
    // The extra character must make the lookup fail; if it were dropped in conversion, CCircle
    // would be found.
    EXPECT_EQ(CRuntimeClass::FromName(u"CCircle\u00e9"), nullptr);
    // The cast picks between the narrow and wide overloads.
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
}

TEST(RuntimeClass, ExplicitRegistrationIsIdempotent)
{
    // Static because registration keeps the address of the record, as the last lookup proves, so
    // it must outlive the test. Building the record does not register it.
    static CRuntimeClass lateClass = {"CLateRegistered", 0, 1, nullptr, RUNTIME_CLASS(CObject)};
    EXPECT_EQ(CRuntimeClass::FromName("CLateRegistered"), nullptr);
    AfxClassInit(&lateClass);
    // Registering the same record twice must leave the lookup intact.
    AfxClassInit(&lateClass);
    EXPECT_EQ(CRuntimeClass::FromName("CLateRegistered"), &lateClass);
}

TEST(RuntimeClass, ObjectsRoundTripThroughTheArchiveByTheirClass)
{
    CSquare square;
    CMemFile file;
    {
        // The scope ends the archive, so its buffered bytes reach the file before the rewind.
        CArchive ar(&file, CArchive::store);
        ar << &square;
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    // The declared type is just the base; the class to create comes from the archive.
    CShape* shape = nullptr;
    ar >> shape;  // any shape, here the square
    std::unique_ptr<CShape> own(shape);
    EXPECT_TRUE(shape->IsKindOf(RUNTIME_CLASS(CSquare)));
}
