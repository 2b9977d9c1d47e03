// Token classes of a formula: one walk from the result down to the operands.
#include "platform/spreadsheet/FormulaClasses.h"

#include "platform/spreadsheet/FunctionTable.h"

namespace vexa::sheet {

namespace {

constexpr uint8_t kForced = 0x04;       // inside an argument of class Array
constexpr uint8_t kArrayFormula = 0x08; // inside an array formula

uint8_t Pack(OperandClass expected, uint8_t flags) {
    return static_cast<uint8_t>(static_cast<uint8_t>(expected) | flags);
}

uint8_t RootClass(FormulaRoot root) {
    switch (root) {
    case FormulaRoot::ArrayFormula:
        return Pack(OperandClass::Array, kArrayFormula);
    case FormulaRoot::Name:
        return Pack(OperandClass::Reference, 0);
    default:
        return Pack(OperandClass::Value, 0);
    }
}

// How many operands a token takes from the stack.
int Arity(const Token& t) {
    switch (t.Kind) {
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Boolean:
    case TokenKind::Error:
    case TokenKind::Missing:
    case TokenKind::Ref:
    case TokenKind::Area:
    case TokenKind::Name:
    case TokenKind::Array:
        return 0;
    case TokenKind::Plus:
    case TokenKind::Minus:
    case TokenKind::Percent:
    case TokenKind::Paren:
        return 1;
    case TokenKind::Function:
        return t.ArgCount;
    default:
        return 2;
    }
}

// The class an argument gets from the call that takes it.
uint8_t ArgumentClass(const Token& call, int arg, uint8_t callClass) {
    OperandClass expected = static_cast<OperandClass>(callClass & 3);
    uint8_t arrayFormula = callClass & kArrayFormula;
    ArgClass result = ArgClass::Value, param = ArgClass::Reference;
    if (call.Function != kUnknownFunction && call.Function < FunctionCount()) {
        const FunctionInfo& info = FunctionAt(call.Function);
        result = info.ReturnClass();
        param = info.ArgClassOf(arg);
    }
    // Array mode passes on through a function that gives a value, not one that may give a
    // reference.
    bool inherit = (result == ArgClass::Value || result == ArgClass::Array) &&
                   ((callClass & kForced) || expected == OperandClass::Array);
    uint8_t forced = inherit ? kForced : 0;
    switch (param) {
    case ArgClass::Value:
        return Pack(arrayFormula || inherit ? OperandClass::Array : OperandClass::Value,
                    forced | arrayFormula);
    case ArgClass::Array:
        return Pack(OperandClass::Array, kForced | arrayFormula);
    default:
        return Pack(OperandClass::Reference, forced | arrayFormula);
    }
}

// The class an operator gives its operands.
uint8_t OperatorOperandClass(const Token& op, uint8_t opClass) {
    OperandClass expected = static_cast<OperandClass>(opClass & 3);
    uint8_t flags = opClass & (kForced | kArrayFormula);
    if (op.Kind == TokenKind::Paren)
        return opClass;
    if (op.Kind == TokenKind::Intersect || op.Kind == TokenKind::Union)
        return Pack(OperandClass::Reference, flags);
    if (expected == OperandClass::Array)
        flags |= kForced;
    return Pack(flags ? OperandClass::Array : OperandClass::Value, flags);
}

void Classify(const Formula& formula, uint8_t root, std::vector<uint8_t>& classes) {
    const std::vector<Token>& tokens = formula.Tokens;
    classes.assign(tokens.size(), root);
    // The operands of each token, as the indexes of the tokens that produced them.
    std::vector<int> stack, operands;
    std::vector<size_t> firstOperand(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        size_t arity = static_cast<size_t>(Arity(tokens[i]));
        if (stack.size() < arity)
            return;
        firstOperand[i] = operands.size();
        operands.insert(operands.end(), stack.end() - arity, stack.end());
        stack.resize(stack.size() - arity);
        stack.push_back(static_cast<int>(i));
    }
    if (stack.size() != 1)
        return;
    // A token comes after its operands, so walking backwards sets each class before the
    // classes of its operands are derived from it.
    for (size_t i = tokens.size(); i-- > 0;) {
        const Token& t = tokens[i];
        int arity = Arity(t);
        for (int k = 0; k < arity; ++k) {
            int operand = operands[firstOperand[i] + k];
            classes[operand] = t.Kind == TokenKind::Function ? ArgumentClass(t, k, classes[i])
                                                             : OperatorOperandClass(t, classes[i]);
        }
    }
}

} // namespace

const std::vector<uint8_t>& TokenClasses(const Formula& formula, FormulaRoot root) {
    uint8_t rootClass = RootClass(root);
    if (formula.Contexts.size() != formula.Tokens.size() || formula.ContextsRoot != rootClass ||
        formula.Tokens.empty()) {
        Classify(formula, rootClass, formula.Contexts);
        formula.ContextsRoot = rootClass;
    }
    return formula.Contexts;
}

} // namespace vexa::sheet
