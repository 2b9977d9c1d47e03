// Token classes of a formula: one walk from the result down to the operands.
#include "platform/spreadsheet/FormulaClasses.h"

#include "platform/spreadsheet/FunctionTable.h"

namespace vexa::sheet {

namespace {

constexpr uint8_t Forced = 0x04;       // inside an argument of class Array
constexpr uint8_t ArrayFormula = 0x08; // inside an array formula

uint8_t Pack(TOperandClass expected, uint8_t flags) {
    return static_cast<uint8_t>(static_cast<uint8_t>(expected) | flags);
}

uint8_t RootClass(TFormulaRoot root) {
    switch (root) {
    case TFormulaRoot::ArrayFormula:
        return Pack(TOperandClass::Array, ArrayFormula);
    case TFormulaRoot::Name:
        return Pack(TOperandClass::Reference, 0);
    default:
        return Pack(TOperandClass::Value, 0);
    }
}

// The class an argument gets from the call that takes it.
uint8_t ArgumentClass(const TToken& call, int arg, uint8_t callClass) {
    TOperandClass expected = static_cast<TOperandClass>(callClass & 3);
    uint8_t arrayFormula = callClass & ArrayFormula;
    TArgClass result = TArgClass::Value, param = TArgClass::Reference;
    if (call.Function != UnknownFunction && call.Function < FunctionCount()) {
        const TFunctionInfo& info = FunctionAt(call.Function);
        result = info.ReturnClass();
        param = info.ArgClassOf(arg);
    }
    // Array mode passes on through a function that gives a value, not one that may give a
    // reference.
    bool inherit = (result == TArgClass::Value || result == TArgClass::Array) &&
                   ((callClass & Forced) || expected == TOperandClass::Array);
    uint8_t forced = inherit ? Forced : 0;
    switch (param) {
    case TArgClass::Value:
        return Pack(arrayFormula || inherit ? TOperandClass::Array : TOperandClass::Value,
                    forced | arrayFormula);
    case TArgClass::Array:
        return Pack(TOperandClass::Array, Forced | arrayFormula);
    default:
        return Pack(TOperandClass::Reference, forced | arrayFormula);
    }
}

// The class an operator gives its operands.
uint8_t OperatorOperandClass(const TToken& op, uint8_t opClass) {
    TOperandClass expected = static_cast<TOperandClass>(opClass & 3);
    uint8_t flags = opClass & (Forced | ArrayFormula);
    if (op.Kind == TTokenKind::Paren)
        return opClass;
    if (op.Kind == TTokenKind::Intersect || op.Kind == TTokenKind::Union)
        return Pack(TOperandClass::Reference, flags);
    if (expected == TOperandClass::Array)
        flags |= Forced;
    return Pack(flags ? TOperandClass::Array : TOperandClass::Value, flags);
}

void Classify(const TFormula& formula, uint8_t root, std::vector<uint8_t>& classes) {
    const std::vector<TToken>& tokens = formula.Tokens;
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
        const TToken& t = tokens[i];
        int arity = Arity(t);
        for (int k = 0; k < arity; ++k) {
            int operand = operands[firstOperand[i] + k];
            classes[operand] = t.Kind == TTokenKind::Function ? ArgumentClass(t, k, classes[i])
                                                              : OperatorOperandClass(t, classes[i]);
        }
    }
}

} // namespace

const std::vector<uint8_t>& TokenClasses(const TFormula& formula, TFormulaRoot root) {
    uint8_t rootClass = RootClass(root);
    if (formula.Contexts.size() != formula.Tokens.size() || formula.ContextsRoot != rootClass ||
        formula.Tokens.empty()) {
        Classify(formula, rootClass, formula.Contexts);
        formula.ContextsRoot = rootClass;
    }
    return formula.Contexts;
}

int Arity(const TToken& t) {
    switch (t.Kind) {
    case TTokenKind::Number:
    case TTokenKind::String:
    case TTokenKind::Boolean:
    case TTokenKind::Error:
    case TTokenKind::Missing:
    case TTokenKind::Ref:
    case TTokenKind::Area:
    case TTokenKind::Name:
    case TTokenKind::Array:
        return 0;
    case TTokenKind::Plus:
    case TTokenKind::Minus:
    case TTokenKind::Percent:
    case TTokenKind::Paren:
        return 1;
    case TTokenKind::Function:
        return t.ArgCount;
    default:
        return 2;
    }
}

} // namespace vexa::sheet
