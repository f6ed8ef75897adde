// The numeric vocabulary of the program: vectors, row-vector matrices, the drawing matrix
// stack, quaternions, the fixed trigonometric and random tables and the scalar helpers.
//
// All types are plain records of 32-bit floats. Points are row vectors: p' = p * M, so the
// rows of a matrix are its X, Y and Z axes and its translation. Angles are in radians.
#pragma once

#include <cstdint>

struct Quaternion;

// Float to int, truncating toward zero. Values the int cannot hold (and NaN) give INT_MIN,
// as the processor's own conversion does, so huge angles cannot make the lookups undefined.
constexpr int TruncateToInt(float v)
{
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        return static_cast<int>(v);
    }
    return static_cast<int>(0x80000000u);
}

// ---------------------------------------------------------------------------------------------
// Vectors

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    static const Vec2 Zero;
    static const Vec2 UnitX; // (1, 0)
    static const Vec2 UnitY; // (0, 1)

    float Length() const;
    float Distance(const Vec2 &p) const;
    // Scales to unit length; a vector whose squared length is 1e-12 or less is left alone.
    Vec2 &Normalise();

    bool operator==(const Vec2 &) const = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Vec3 Zero;
    static const Vec3 UnitX; // (1, 0, 0)
    static const Vec3 UnitY; // (0, 1, 0)
    static const Vec3 UnitZ; // (0, 0, 1)

    float Length() const;
    float Distance(const Vec3 &p) const;
    // out = n * (this . n); n is expected to be a unit vector.
    void ProjectOnto(Vec3 &out, const Vec3 &n) const;
    // The angle between the two vectors, 0...pi; 0 when either is (nearly) zero.
    float AngleTo(const Vec3 &b) const;
    // Scales to unit length; a vector whose squared length is 1e-12 or less is left alone.
    Vec3 &Normalise();
    // Scales to length L; a vector whose squared length is 1e-12 or less is left alone.
    Vec3 &SetLength(float L);
    // this := this * R, R the rotation of Matrix::FromQuaternion(q).
    void Rotate(const Quaternion &q);
    // y' = y cos a - z sin a; z' = z cos a + y sin a.
    void RotateX(float a);
    // x' = x cos a - z sin a; z' = z cos a + x sin a.
    void RotateY(float a);
    // The same with the 512-step tables.
    void RotateXFast(float a);
    void RotateYFast(float a);

    bool operator==(const Vec3 &) const = default;
};

inline constexpr Vec2 Vec2::Zero { 0.0f, 0.0f };
inline constexpr Vec2 Vec2::UnitX { 1.0f, 0.0f };
inline constexpr Vec2 Vec2::UnitY { 0.0f, 1.0f };
inline constexpr Vec3 Vec3::Zero { 0.0f, 0.0f, 0.0f };
inline constexpr Vec3 Vec3::UnitX { 1.0f, 0.0f, 0.0f };
inline constexpr Vec3 Vec3::UnitY { 0.0f, 1.0f, 0.0f };
inline constexpr Vec3 Vec3::UnitZ { 0.0f, 0.0f, 1.0f };

constexpr Vec2 operator+(const Vec2 &a, const Vec2 &b)
{
    return { a.x + b.x, a.y + b.y };
}
constexpr Vec2 operator-(const Vec2 &a, const Vec2 &b)
{
    return { a.x - b.x, a.y - b.y };
}
constexpr Vec2 operator-(const Vec2 &a)
{
    return { -a.x, -a.y };
}
constexpr Vec2 operator*(const Vec2 &a, float s)
{
    return { a.x * s, a.y * s };
}
constexpr Vec2 operator*(float s, const Vec2 &a)
{
    return { a.x * s, a.y * s };
}
constexpr float Dot(const Vec2 &a, const Vec2 &b)
{
    return a.x * b.x + a.y * b.y;
}

constexpr Vec3 operator+(const Vec3 &a, const Vec3 &b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}
constexpr Vec3 operator-(const Vec3 &a, const Vec3 &b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
constexpr Vec3 operator-(const Vec3 &a)
{
    return { -a.x, -a.y, -a.z };
}
constexpr Vec3 operator*(const Vec3 &a, float s)
{
    return { a.x * s, a.y * s, a.z * s };
}
constexpr Vec3 operator*(float s, const Vec3 &a)
{
    return { a.x * s, a.y * s, a.z * s };
}
constexpr Vec3 &operator+=(Vec3 &a, const Vec3 &b)
{
    return a = a + b;
}
constexpr Vec3 &operator-=(Vec3 &a, const Vec3 &b)
{
    return a = a - b;
}
constexpr Vec3 &operator*=(Vec3 &a, float s)
{
    return a = a * s;
}
constexpr float Dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The right-handed cross product a x b.
constexpr Vec3 Cross(const Vec3 &a, const Vec3 &b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

// ---------------------------------------------------------------------------------------------
// Matrices: m[0..3] X axis, m[4..7] Y axis, m[8..11] Z axis, m[12..15] translation. The fourth
// element of each row is the homogeneous column (0, 0, 0, 1 for rigid matrices).

struct Matrix {
    float m[16] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 1.0f };

    static const Matrix IdentityMatrix;
    static const Matrix ZeroMatrix;

    Matrix &Identity(); // this := identity, returns this
    void Zero();
    void SetIdentity();
    void Transpose3x3();
    // Inverse of a rotation plus translation.
    void InvertRigid();
    // this := b x a: b is applied first, then a. this must not be a or b.
    void Multiply(const Matrix &a, const Matrix &b);
    // Rows 0-2 := R(q) x rows 0-2 of src, row 3 := src's row 3.
    void PreRotate(const Matrix &src, const Quaternion &q);
    // PreRotate, then move d along the new Y axis: places an object on the planet's shell.
    void PreRotateMoveY(const Matrix &src, const Quaternion &q, float d);
    void MoveX(float d);                       // row 3 += d * row 0
    void MoveY(float d);                       // row 3 += d * row 1
    void MoveZ(float d);                       // row 3 += d * row 2
    void Translate(float x, float y, float z); // row 3 += x row0 + y row1 + z row2
    void ScaleXYZ(float x, float y, float z);
    void Scale(float s);
    // Turns in place (x, y, z elements of the axis rows only).
    void RotateX(float a); // row1' = c row1 + s row2; row2' = c row2 - s row1
    void RotateY(float a); // row0' = c row0 + s row2; row2' = c row2 - s row0
    void RotateZ(float a); // row0' = c row0 - s row1; row1' = c row1 + s row0
    void RotateXFast(float a);
    void RotateYFast(float a);
    void RotateZFast(float a);
    // Nothing when q.w is exactly 1, else PreRotate of this.
    void RotateByQuaternion(const Quaternion &q);
    // The rotation of q with zero translation. A w of exactly 1 is no rotation at all.
    Matrix &FromQuaternion(const Quaternion &q);
    // Identity rotation with translation t.
    Matrix &FromTranslation(const Vec3 &t);

    void GetTranslation(Vec3 &out) const;
    void TransformPoint(const Vec3 &p, Vec3 &out) const;
    // The inverse of TransformPoint for a rigid matrix.
    void InverseTransformPoint(const Vec3 &p, Vec3 &out) const;
    void RotateVector(const Vec3 &v, Vec3 &out) const;
    void RotateVectorTransposed(const Vec3 &v, Vec3 &out) const;
    // Projects through this view-projection matrix. Returns 1 / w with out = (x, y, depth)
    // scaled by it when the point is in front (w >= 1e-6) and its depth is within the near and
    // far planes; otherwise returns 0 with out the zero vector.
    float ProjectPoint(const Vec3 &p, Vec3 &out) const;

    bool operator==(const Matrix &) const = default;
};

inline constexpr Matrix Matrix::IdentityMatrix {};
inline constexpr Matrix Matrix::ZeroMatrix { {} };

// ---------------------------------------------------------------------------------------------
// The drawing matrix stack: 32 levels, level 0 the identity base. Callers keep at most 31
// levels above the base (checked by assertions in debug builds only).

struct MatrixStack {
    static constexpr int kLevels = 32;

    Matrix Levels[kLevels];
    int Top = 0;       // 0: only the base level
    bool Dirty = true; // set by every change; the display clears it after uploading the top
    std::uint32_t ScaleMask = 0; // bit i: level i carries a scale

    MatrixStack() = default; // 32 identity levels, top 0, dirty, mask 0

    const Matrix &TopMatrix() const;

    void Reset();
    void Load(const Matrix &m);
    void PushMultiply(const Matrix &m); // m applied first, then the old top
    void PushRotate(const Quaternion &q);
    void PushPlaceOnSphere(const Quaternion &q, float d);
    void PushTranslate(const Vec3 &t);
    void PushScale(float s);
    void PushScaleXYZ(const Vec3 &v);
    void PushRotateY(float a);
    void PushRotateZ(float a);
    void PushRotateXFast(float a);
    void PushRotateYFast(float a);
    void PushRotateZFast(float a);
    void PushMoveX(float d);
    void PushMoveY(float d);
    void PushMoveZ(float d);
    void Pop(int n = 1);

private:
    Matrix &CopyTop(); // level top+1 := level top, top += 1
};

// ---------------------------------------------------------------------------------------------
// Quaternions {w, x, y, z}; (1, 0, 0, 0) is the identity.

struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Quaternion Identity;

    // (cos(a/2), sin(a/2) axis); the axis is expected to be a unit vector.
    static Quaternion FromAxisAngle(float a, const Vec3 &axis);
    Quaternion &SetAxisAngle(float a, const Vec3 &axis);
    Quaternion &SetAxisAngleFast(float a, const Vec3 &axis);
    // The turn that takes the Y axis to v; (1, 0, 0, 0) for v straight up and (-1, 0, 0, 0)
    // for v straight down.
    Quaternion &FromDirection(const Vec3 &v);
    // The turn from a to b about the normalised b x a.
    Quaternion &FromTo(const Vec3 &a, const Vec3 &b);
    // this := this (x) (turn by a about X or Y), Hamilton product.
    void RotateX(float a);
    void RotateY(float a);
    void RotateXFast(float a);
    void RotateYFast(float a);
    // Scales to unit length unless the length is 1e-12 or less.
    Quaternion &Normalise();
    // Componentwise (1 - t) this + t q, then Normalise; no sign flip to the shorter arc.
    void Nlerp(const Quaternion &q, float t);

    bool operator==(const Quaternion &) const = default;
};

inline constexpr Quaternion Quaternion::Identity { 1.0f, 0.0f, 0.0f, 0.0f };

// ---------------------------------------------------------------------------------------------
// Fixed tables, identical on every machine: the network and object motion depend on them.

struct MathTables {
    static constexpr int kTrigSize = 512;
    static constexpr int kAtanSize = 32;
    static constexpr int kRandomSize = 256;

    static float Sine[kTrigSize];
    static float Cosine[kTrigSize];
    static float Tangent[kTrigSize];
    static float ArcTangent[kAtanSize][kAtanSize]; // [row from x][column from y] of atan2(y, x)
    static int Integer[kRandomSize];               // 0...32767
    static float Float[kRandomSize];               // -1...1
    static Vec3 UnitVector[kRandomSize];
    static int Cursor; // the shared random cursor, 0...255; main thread only

    // Fills the tables; called once from start-up before anything reads them. A second call
    // does nothing (and leaves the cursor alone).
    static void Build();
    static bool IsBuilt();
};

// Fast trigonometry over the 512-step tables: index = (int)(a * 81.48733) & 511, truncated
// toward zero, so small negative angles wrap to the top of the table.
inline int TrigIndex(float a)
{
    return TruncateToInt(a * 81.48733f) & 511;
}
inline float SinFast(float a)
{
    return MathTables::Sine[TrigIndex(a)];
}
inline float CosFast(float a)
{
    return MathTables::Cosine[TrigIndex(a)];
}
// Writes both and returns the table index.
inline int SinCosFast(float &sine, float &cosine, float a)
{
    const int k = TrigIndex(a);
    sine = MathTables::Sine[k];
    cosine = MathTables::Cosine[k];
    return k;
}
// A 16-bit angle: 65536 is a full turn.
inline void SinCosFast16(std::uint16_t angle, float &sine, float &cosine)
{
    const int k = angle / 128;
    sine = MathTables::Sine[k];
    cosine = MathTables::Cosine[k];
}
// atan2(a, b) on a 31-step grid, for a and b in -1...1.
inline float Atan2Fast(float a, float b)
{
    const int row = TruncateToInt(b * 15.0f + 15.499999f) & 31;
    const int column = TruncateToInt(a * 15.0f + 15.499999f) & 31;
    return MathTables::ArcTangent[row][column];
}

// The shared random walk: the cursor is advanced before every read.
namespace Random {
int Int();        // 0...32767
float Float();    // -1...1
float AbsFloat(); // 0...1
Vec3 UnitVector();
// A negative seed takes the current calendar time in seconds; cursor := seed & 255. Logs
// "Rand seed: <cursor>".
void Seed(int seed);
int Cursor();
} // namespace Random

// The picture's own walk over the same tables, for what only the display
// shows (particles, fragments, glows, the sky's twinkle, the view's shake):
// it never moves the shared cursor, so the match takes the same course with
// or without a display and whatever is drawn.
namespace ViewRandom {
int Int();        // 0...32767
float Float();    // -1...1
float AbsFloat(); // 0...1
Vec3 UnitVector();
int Cursor();
void Seed(int cursor); // cursor := cursor & 255
} // namespace ViewRandom

// An object's own 8-bit cursor into the unit-vector table.
struct RandomCursor {
    std::uint8_t Cursor = 0;

    Vec3 NextUnitVector();
};

// ---------------------------------------------------------------------------------------------
// Scalars

// (1 - t) a + t b.
constexpr float Lerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}
// (int)((1 - t) a + t b + 0.499999), truncated toward zero.
inline int LerpRound(int a, int b, float t)
{
    return TruncateToInt(
        (1.0f - t) * static_cast<float>(a) + t * static_cast<float>(b) + 0.499999f);
}
// lo when v <= lo or v is not a number, hi when v >= hi, else v.
constexpr float Clamp(float v, float lo, float hi)
{
    if (!(v > lo)) {
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    return v;
}
